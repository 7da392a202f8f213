#pragma once

#include "Views/Theme/Brand.h"
#include "Views/Theme/Tone.h"

#include <QAbstractButton>
#include <QStringList>
#include <QWidget>
#include <optional>

class QLabel;
class QToolButton;

namespace corvane {

class AccountController;
class AccountState;
class FounderController;
class NavigationState;
class NoticeState;
class PostingState;
class ReviewQuery;
class ReviewState;
class RunStatus;
class SendControl;
class SettingsController;

// A plain sidebar row: a symbol and a label filling the width, the whole rectangle clickable.
class FooterButton : public QAbstractButton {
    Q_OBJECT
public:
    FooterButton(const QString& symbol, const QString& text, QWidget* parent = nullptr);

    void setSymbol(const QString& symbol);
    void setTextColor(ColorSource color);
    // A rounded fill behind the row; none by default.
    void setFill(std::optional<ColorSource> fill);
    void setRowHeight(int height);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_symbol;
    ColorSource m_textColor;
    std::optional<ColorSource> m_fill;
    int m_height = 28;
};

// How posting stands: a small dot (green when all is well) and up to three lines of text.
class StatusRow : public QAbstractButton {
    Q_OBJECT
public:
    explicit StatusRow(QWidget* parent = nullptr);

    void setStatus(const QString& text, bool ok);
    bool ok() const { return m_ok; }
    QColor dotColor() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QRect textRect(int width) const;

    bool m_ok = true;
};

// The account at the bottom of the sidebar: avatar, address, credits and Ask Claude.
class AccountRow : public QWidget {
    Q_OBJECT
public:
    AccountRow(AccountState& account, ReviewState& review, NoticeState& notices, AccountController& accountController,
        SettingsController& settingsController, QWidget* parent = nullptr);

    QAbstractButton* creditsButton() const { return m_credits; }
    QToolButton* claudeButton() const { return m_claude; }
    // The credits button's title: the balance as a whole number of credits, or "Credits" when
    // there is no balance or it is not a count (not finite, or beyond a 64-bit count).
    static QString creditsTitle(const std::optional<double>& credits);
    // The credits line's ink: the secondary text colour, a shade darker on the light look. It is the
    // sidebar's smallest text, and at caption size its strokes seldom cover a whole pixel: it reads
    // at 4.5 to 1 where a stroke covers nine tenths of one.
    static QColor creditsInk(Scheme scheme);
    QString avatarLetter() const;
    QString emailText() const;
    // The address as drawn, line by line.
    QStringList emailLines() const;
    bool showsUnreadDot() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void follow();

    AccountState& m_accountState;
    AccountController& m_accountController;
    SettingsController& m_settingsController;
    QWidget* m_avatar;
    QLabel* m_email;
    QAbstractButton* m_credits;
    QToolButton* m_claude;
};

// The sidebar's footer: update, paused, posting status, tutorial, settings and the account.
class SidebarFooter : public QWidget {
    Q_OBJECT
public:
    // `send` and `status` null: the model has no posting.
    SidebarFooter(AccountState& account, ReviewState& review, NoticeState& notices, PostingState& posting,
        SendControl* send, const RunStatus* status, NavigationState& navigation, AccountController& accountController,
        const ReviewQuery& reviewQuery, FounderController& founderController, SettingsController& settingsController,
        QWidget* parent = nullptr);

    FooterButton* updateRow() const { return m_update; }
    FooterButton* pausedRow() const { return m_paused; }
    StatusRow* statusRow() const { return m_status; }
    FooterButton* tutorialRow() const { return m_tutorial; }
    FooterButton* settingsRow() const { return m_settings; }
    AccountRow* accountRow() const { return m_account; }

    // Works the rows out again from the model.
    void follow();

private:
    NoticeState& m_notices;
    PostingState& m_posting;
    SendControl* m_send;
    const RunStatus* m_runStatus;
    NavigationState& m_navigation;
    FounderController& m_founderController;
    SettingsController& m_settingsController;
    QWidget* m_updateBox;
    FooterButton* m_update;
    QWidget* m_pausedBox;
    FooterButton* m_paused;
    StatusRow* m_status;
    FooterButton* m_tutorial;
    FooterButton* m_settings;
    AccountRow* m_account;
};

} // namespace corvane
