/*
 * Full-screen alarm notice that takes no focus and reads its time and colour from the other
 * windows when shown.
 */
#pragma once

#include "ui/services.h"

#include <QWidget>
#include <memory>

namespace Ui {
class TForm2;
}

namespace tikos {

class WindowSet;

class TForm2 : public QWidget {
    Q_OBJECT
public:
    TForm2(WindowSet& okna, Services services);
    ~TForm2() override;

private:
    // Read again at every showing, so it must outlive this window.
    WindowSet& okna_;
    Services services_;
    std::unique_ptr<Ui::TForm2> ui_;
};

} // namespace tikos
