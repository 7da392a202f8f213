#pragma once

#include <QDialog>
#include <QWidget>

class QAbstractButton;

namespace corvane {

class AccountController;
class AddProductForm;
class FindController;
class FindState;
class PreferencesState;
class ReviewState;
struct AppServices;

// The add-product form as a sheet over the main window, with one button that closes it: "Cancel",
// or "Close" while the work runs, which goes on without the sheet.
class AddProductSheet : public QDialog {
    Q_OBJECT
public:
    AddProductSheet(FindState& finding, ReviewState& review, const AppServices& services,
        FindController& findController, QWidget* parent = nullptr);

    AddProductForm* form() const { return m_form; }
    QAbstractButton* closeButton() const { return m_close; }

private:
    void refresh();

    FindController& m_findController;
    AddProductForm* m_form;
    QAbstractButton* m_close;
};

// The full-window screen for a signed-in account without a product yet: the practice banner
// when practice mode is on, a header with the logo and "Sign Out", and the form in the middle.
class AddProductScreen : public QWidget {
    Q_OBJECT
public:
    AddProductScreen(FindState& finding, ReviewState& review, PreferencesState& preferences,
        const AppServices& services, AccountController& accountController, FindController& findController,
        QWidget* parent = nullptr);

    AddProductForm* form() const { return m_form; }
    QAbstractButton* signOutButton() const { return m_signOut; }

private:
    AddProductForm* m_form;
    QAbstractButton* m_signOut;
};

} // namespace corvane
