#include "ui/O_programu_f.h"

#include "ui/window_set.h"
#include "ui_O_programu_f.h"

namespace tikos {

TForm4::TForm4(WindowSet& okna, Services services)
    : okna_(okna), services_(std::move(services)), ui_(std::make_unique<Ui::TForm4>()) {
    ui_->setupUi(this);
    setFixedSize(492, 233);
}

TForm4::~TForm4() = default;

void TForm4::Zjistit_novou_verzi() {}

} // namespace tikos
