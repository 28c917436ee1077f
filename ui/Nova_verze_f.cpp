#include "ui/Nova_verze_f.h"

#include "ui/window_set.h"
#include "ui_Nova_verze_f.h"

namespace tikos {

TFormNovaVerze::TFormNovaVerze(WindowSet& okna, Services services)
    : okna_(okna), services_(std::move(services)), ui_(std::make_unique<Ui::TFormNovaVerze>()) {
    ui_->setupUi(this);
    setFixedSize(571, 188);
}

TFormNovaVerze::~TFormNovaVerze() = default;

void TFormNovaVerze::ukazat(const QString& /*verzeSDatem*/) {}

} // namespace tikos
