#pragma once

#include <QWidget>

namespace corvane {

// A keyboard key drawn as a small outlined cap around its text ("Ctrl+K", "J"). It has no fill, so
// whatever lies beneath shows through; `onFill` is for caps placed on a filled primary button.
class KeyCap : public QWidget {
    Q_OBJECT
public:
    KeyCap(const QString& key, bool onFill, QWidget* parent = nullptr);

    QString key() const { return m_key; }
    bool onFill() const { return m_onFill; }

    QColor textColor() const;
    QColor borderColor() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_key;
    bool m_onFill;
};

} // namespace corvane
