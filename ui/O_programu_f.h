#pragma once

#include "ui/services.h"

#include <QWidget>
#include <memory>

namespace Ui {
class TForm4;
}

namespace tikos {

class WindowSet;

class TForm4 : public QWidget {
    Q_OBJECT
public:
    TForm4(WindowSet& okna, Services services);
    ~TForm4() override;

    // The update check: asks the update servers for the newest build.
    void Zjistit_novou_verzi();

private:
    WindowSet& okna_;
    Services services_;
    std::unique_ptr<Ui::TForm4> ui_;
};

} // namespace tikos
