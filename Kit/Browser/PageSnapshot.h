#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

namespace corvane {

// One element of a page that can be acted on. `ref` is the handle the session that read the page
// uses to find the element again; nobody else looks inside it.
struct PageRef {
    QString ref;
    QString role; // lower-case: "textbox", "button", "link", "generic", or whatever the driver says
    std::optional<QString> name;
    std::optional<QString> value;
    QStringList actions; // "click", "type", in the driver's order
    bool disabled = false;
    bool richText = false; // takes formatted text rather than plain characters

    // What the element is called when telling the user what is being done to it.
    QString nameOrRole() const { return name.value_or(role); }

    bool operator==(const PageRef&) const = default;
};

size_t qHash(const PageRef& ref, size_t seed = 0);

// One read of the current page. Search order over `refs` is reading order: first match wins.
struct PageSnapshot {
    QString url;
    QString title;
    QList<PageRef> refs;
    QString text;
};

// The snapshot's elements that come after `ref` (matched by its handle only, so a box whose value
// changed since it was found is still recognised). No element, or one not on the page: all of them.
QList<PageRef> refsAfter(const std::optional<PageRef>& ref, const PageSnapshot& snapshot);

} // namespace corvane
