#pragma once

#include "ui/services.h"

#include <QWidget>
#include <memory>

namespace Ui {
class TFormNovaVerze;
}

namespace tikos {

class WindowSet;

class TFormNovaVerze : public QWidget {
    Q_OBJECT
public:
    TFormNovaVerze(WindowSet& okna, Services services);
    ~TFormNovaVerze() override;

    // Shows the window modally with the installed version and its date.
    void ukazat(const QString& verzeSDatem);

private:
    WindowSet& okna_;
    Services services_;
    std::unique_ptr<Ui::TFormNovaVerze> ui_;
};

} // namespace tikos
