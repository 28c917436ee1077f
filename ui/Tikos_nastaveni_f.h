/*
 * Settings window whose check boxes write straight into the settings state shared through
 * WindowSet.
 */
#pragma once

#include "ui/services.h"

#include <QWidget>
#include <memory>

namespace Ui {
class TForm3;
}

namespace tikos {

class WindowSet;

class TForm3 : public QWidget {
    Q_OBJECT
public:
    TForm3(WindowSet& okna, Services services);
    // Defined where Ui::TForm3 is complete, as unique_ptr needs to delete it.
    ~TForm3() override;

private:
    WindowSet& okna_;
    Services services_;
    std::unique_ptr<Ui::TForm3> ui_;
};

} // namespace tikos
