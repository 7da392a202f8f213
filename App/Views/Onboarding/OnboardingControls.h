#pragma once

#include <QAbstractButton>
#include <QColor>
#include <QWidget>
#include <functional>

class QLineEdit;

namespace corvane {

// A button drawn by its subclass that dims to 85 % and shrinks to 99 % about its centre while held
// down. The whole rectangle takes clicks.
class PressableButton : public QAbstractButton {
    Q_OBJECT
public:
    using QAbstractButton::QAbstractButton;

    static constexpr qreal pressedOpacity = 0.85;
    static constexpr qreal pressedScale = 0.99;

protected:
    void paintEvent(QPaintEvent* event) override;
    bool hitButton(const QPoint& pos) const override { return rect().contains(pos); }
    // Draws the button at rest in `rect`; the base class applies the pressed look around it.
    virtual void paintContent(QPainter& painter, const QRectF& rect) = 0;
};

// The sign-in step's full-width main action: 48 points high, primary colours when it can be
// pressed, faint text on the second surface when not.
class BigButton : public PressableButton {
    Q_OBJECT
public:
    explicit BigButton(const QString& title, QWidget* parent = nullptr);

    QColor textColor() const;
    QColor fillColor() const;
    QSize sizeHint() const override;

protected:
    void paintContent(QPainter& painter, const QRectF& rect) override;
};

// A tall text or password field with a focus ring: 46 points high, a 1-point loud border at rest
// and a 2-point tinted one while it has the keyboard.
class BigField : public QWidget {
    Q_OBJECT
public:
    BigField(const QString& placeholder, bool secure, QWidget* parent = nullptr);

    QLineEdit* edit() const { return m_edit; }
    QString text() const;
    void setText(const QString& text);
    void setPlaceholder(const QString& placeholder);
    bool focused() const { return m_focused; }
    QColor borderColor() const;
    qreal borderWidth() const { return m_focused ? 2 : 1; }
    QSize sizeHint() const override;

Q_SIGNALS:
    void textChanged(const QString& text);
    // Return was pressed in the field.
    void submitted();

protected:
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QLineEdit* m_edit;
    bool m_focused = false;
};

// The four-coloured mark of the Google sign-in, drawn to fit whatever square its frame allows.
class GoogleMark : public QWidget {
    Q_OBJECT
public:
    explicit GoogleMark(QWidget* parent = nullptr);
    // Draws the mark centred in `rect`.
    static void paint(QPainter& painter, const QRectF& rect);

protected:
    void paintEvent(QPaintEvent* event) override;
};

// "Continue with Google": the mark and the words on a white rounded card with a light grey rim,
// the same in both looks.
class GoogleButton : public PressableButton {
    Q_OBJECT
public:
    explicit GoogleButton(QWidget* parent = nullptr);
    QSize sizeHint() const override;

protected:
    void paintContent(QPainter& painter, const QRectF& rect) override;
};

// A borderless text button of the sign-in step, in a colour of the palette that follows the look.
class TextButton : public QAbstractButton {
    Q_OBJECT
public:
    TextButton(const QString& title, const QFont& font, QColor (*color)(), QWidget* parent = nullptr);
    QColor color() const { return m_color(); }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor (*m_color)();
};

// The "Set up with Claude Code" card: 62 points high, taller where its second line wraps.
class ClaudeCard : public PressableButton {
    Q_OBJECT
public:
    explicit ClaudeCard(QWidget* parent = nullptr);
    QSize sizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void paintContent(QPainter& painter, const QRectF& rect) override;

private:
    // Where the title and the line under it go in a card of this width.
    static qreal textWidth(qreal cardWidth);
    static qreal lineHeight(qreal width);
};

} // namespace corvane
