#pragma once

#include <QDialog>
#include <QImage>
#include <optional>

class QAbstractButton;

namespace corvane {

// A screenshot as large as the sheet allows with its shape kept, over a bar with the one button
// that dismisses the sheet. No path, a missing file or one that is not a picture leaves only the
// bar.
class ScreenshotSheet : public QDialog {
    Q_OBJECT
public:
    // How the button dismisses the sheet: as its cancel action, which Escape answers as well, or
    // as its default action, which Return presses.
    enum class Dismiss { cancel, confirm };

    ScreenshotSheet(const std::optional<QString>& path, QSize minimum, const QString& button, Dismiss dismiss,
        QWidget* parent = nullptr);

    bool hasImage() const { return !m_image.isNull(); }
    QAbstractButton* closeButton() const { return m_close; }

private:
    QImage m_image;
    QAbstractButton* m_close;
};

} // namespace corvane
