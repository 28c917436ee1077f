#include "ui/Tikos_nastaveni_f.h"

#include "ui/window_set.h"
#include "ui_Tikos_nastaveni_f.h"

namespace tikos {

TForm3::TForm3(WindowSet& okna, Services services)
    : okna_(okna), services_(std::move(services)), ui_(std::make_unique<Ui::TForm3>()) {
    ui_->setupUi(this);
    setFixedSize(241, 101);
}

TForm3::~TForm3() = default;

} // namespace tikos
