#pragma once

#include <QColor>
#include <QPushButton>
#include <cstdint>
#include <functional>
#include <optional>

namespace tikos {

// A push button that draws its caption and, at its right end, a swatch of its colour; a click
// opens a colour chooser preset to that colour. Colours are 0x00BBGGRR values (255 is red).
class ColorButton : public QPushButton {
    Q_OBJECT
public:
    explicit ColorButton(QWidget* parent = nullptr);

    [[nodiscard]] std::int32_t symbolColor() const { return symbolColor_; }
    // A different value repaints the button; the same value does nothing.
    void setSymbolColor(std::int32_t bgr);

    static QColor toQColor(std::int32_t bgr);
    static std::int32_t fromQColor(const QColor& c);

    // The chooser: the system's colour dialog; tests put their own. Returns nothing on cancel.
    using Chooser = std::function<std::optional<QColor>(const QColor& current, QWidget* parent)>;
    void setChooser(Chooser chooser) { chooseColor_ = std::move(chooser); }

signals:
    void symbolColorChanged(std::int32_t bgr);

protected:
    void paintEvent(QPaintEvent* event) override;
    bool event(QEvent* e) override;

private:
    void pick();
    void updateAccessibleName();

    std::int32_t symbolColor_ = 255;
    Chooser chooseColor_;
};

} // namespace tikos
