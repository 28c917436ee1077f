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

private:
    WindowSet& okna_;
    Services services_;
    std::unique_ptr<Ui::TFormNovaVerze> ui_;
};

} // namespace tikos
