#include "ui/Tikos_upozorneni_f.h"

#include "ui/window_set.h"
#include "ui_Tikos_upozorneni_f.h"

namespace tikos {

TForm2::TForm2(WindowSet& okna, Services services)
    : okna_(okna), services_(std::move(services)), ui_(std::make_unique<Ui::TForm2>()) {
    ui_->setupUi(this);
}

TForm2::~TForm2() = default;

} // namespace tikos
