#pragma once

#include "Browser/PageSnapshot.h"
#include "Core/Site.h"

#include <QStringList>
#include <QUrl>
#include <memory>
#include <optional>

namespace corvane {

// How one site lays out the reply controls of a thread page. Recipes only read a snapshot and
// hand back its elements or text; the posting engine does the clicking and typing.
class SiteRecipe {
public:
    virtual ~SiteRecipe() = default;

    virtual Site site() const = 0;
    // The reply box, when it is on the page.
    virtual std::optional<PageRef> composer(const PageSnapshot& snapshot) const = 0;
    // What to click to open or reveal the reply box.
    virtual std::optional<PageRef> opener(const PageSnapshot& snapshot) const = 0;
    // The button that posts what was typed into `box`, searched below it.
    virtual std::optional<PageRef> submit(const PageSnapshot& snapshot, const std::optional<PageRef>& box) const = 0;
    // The reply's lines joined the way this site's box wants them.
    virtual QString format(const QString& text, bool richText) const = 0;
    // Where the posted reply lives. No site's page shows it reliably yet, so every recipe says none.
    virtual std::optional<QUrl> permalink(const PageSnapshot& snapshot, const QString& base) const;
};

// The shared shape of sites whose reply box is a plain "comment" box found by a few words.
struct CommentBoxRecipe {
    QStringList boxKeys;
    QStringList openerKeys;
    QStringList submitNames; // in order of preference

    std::optional<PageRef> composer(const PageSnapshot& snapshot) const;
    std::optional<PageRef> opener(const PageSnapshot& snapshot) const;
    std::optional<PageRef> submit(const PageSnapshot& snapshot, const std::optional<PageRef>& box) const;
};

class RedditRecipe final : public SiteRecipe {
public:
    Site site() const override { return Site::reddit; }
    std::optional<PageRef> composer(const PageSnapshot& snapshot) const override;
    std::optional<PageRef> opener(const PageSnapshot& snapshot) const override;
    std::optional<PageRef> submit(const PageSnapshot& snapshot, const std::optional<PageRef>& box) const override;
    QString format(const QString& text, bool richText) const override;
};

class XRecipe final : public SiteRecipe {
public:
    Site site() const override { return Site::x; }
    std::optional<PageRef> composer(const PageSnapshot& snapshot) const override;
    std::optional<PageRef> opener(const PageSnapshot& snapshot) const override;
    std::optional<PageRef> submit(const PageSnapshot& snapshot, const std::optional<PageRef>& box) const override;
    QString format(const QString& text, bool richText) const override;
};

class HNRecipe final : public SiteRecipe {
public:
    Site site() const override { return Site::hn; }
    std::optional<PageRef> composer(const PageSnapshot& snapshot) const override;
    std::optional<PageRef> opener(const PageSnapshot& snapshot) const override;
    std::optional<PageRef> submit(const PageSnapshot& snapshot, const std::optional<PageRef>& box) const override;
    QString format(const QString& text, bool richText) const override;
};

// LinkedIn, Instagram and YouTube: a comment box recipe with the site's own words.
class CommentBoxSiteRecipe : public SiteRecipe {
public:
    CommentBoxRecipe box;

    std::optional<PageRef> composer(const PageSnapshot& snapshot) const override { return box.composer(snapshot); }
    std::optional<PageRef> opener(const PageSnapshot& snapshot) const override { return box.opener(snapshot); }
    std::optional<PageRef> submit(const PageSnapshot& snapshot, const std::optional<PageRef>& after) const override
    {
        return box.submit(snapshot, after);
    }

protected:
    explicit CommentBoxSiteRecipe(CommentBoxRecipe box)
        : box(std::move(box))
    {
    }
};

class LinkedInRecipe final : public CommentBoxSiteRecipe {
public:
    LinkedInRecipe();
    Site site() const override { return Site::linkedin; }
    QString format(const QString& text, bool richText) const override;
};

class InstagramRecipe final : public CommentBoxSiteRecipe {
public:
    InstagramRecipe();
    Site site() const override { return Site::instagram; }
    QString format(const QString& text, bool richText) const override;
};

class YouTubeRecipe final : public CommentBoxSiteRecipe {
public:
    YouTubeRecipe();
    Site site() const override { return Site::youtube; }
    QString format(const QString& text, bool richText) const override;
};

// A fresh recipe for the site; every site has one.
std::unique_ptr<SiteRecipe> recipe(Site site);

// The non-blank lines of a reply, each trimmed of spaces and tabs: every line is one paragraph.
QStringList paragraphs(const QString& text);

} // namespace corvane
