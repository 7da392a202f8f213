#pragma once

#include <QWidget>

namespace corvane {

class TextLabel;

// The top of a screen: its title in bold over a line in the secondary colour, the line hidden
// while it says nothing, and a hairline beneath both.
class ScreenHeader : public QWidget {
    Q_OBJECT
public:
    explicit ScreenHeader(const QString& title = QString(), QWidget* parent = nullptr);

    QString title() const;
    void setTitle(const QString& title);
    QString subtitle() const;
    void setSubtitle(const QString& subtitle);

private:
    TextLabel* m_title;
    TextLabel* m_subtitle;
};

} // namespace corvane
