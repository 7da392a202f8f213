#pragma once

#include <QAbstractButton>

namespace corvane {

class TextLabel;

// One row of the product page that leads somewhere: a symbol in the accent colour, a title with
// its explanation under it, and a trailing glyph that says whether it opens the web (an arrow out)
// or a sheet here (a chevron). The whole row, its margins included, takes the click.
class ProductRow : public QAbstractButton {
    Q_OBJECT
public:
    ProductRow(
        const QString& symbol, const QString& title, const QString& subtitle, bool external, QWidget* parent = nullptr);

    bool external() const { return m_external; }
    QString subtitle() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    bool m_external;
    TextLabel* m_subtitle;
};

} // namespace corvane
