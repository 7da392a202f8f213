#pragma once

#include <QPushButton>

namespace corvane {

// The one style of a place's main action: a filled, rounded button in the primary colours, with an
// optional symbol before its title. `large` asks for the large metrics, as does a large control
// size in force around the button. The whole padded shape takes clicks.
class PrimaryButton : public QPushButton {
    Q_OBJECT
public:
    explicit PrimaryButton(const QString& title, QWidget* parent = nullptr);
    PrimaryButton(const QString& symbol, const QString& title, QWidget* parent = nullptr);

    bool large() const { return m_large; }
    void setLarge(bool large);
    // Whether it draws with the large metrics now.
    bool usesLargeMetrics() const;

    QString symbol() const { return m_symbol; }
    void setSymbol(const QString& symbol);

    // The title as drawn: "&&" shows one "&", and a single "&" only marks the shortcut letter.
    QString shownText() const;
    QColor textColor() const;
    QColor fillColor() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    bool hitButton(const QPoint& pos) const override;

private:
    struct Metrics {
        qreal fontSize;
        qreal paddingX;
        qreal paddingY;
        qreal radius;
    };
    Metrics metrics() const;
    QFont labelFont() const;
    qreal iconSide() const;

    QString m_symbol;
    bool m_large = false;
};

} // namespace corvane
