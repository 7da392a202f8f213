/*
 * Reads a page's accessibility nodes, in Chrome DevTools Protocol form, into a semantic snapshot
 * or a flat element list. Both routes first index the nodes in a Tree, then recurse from its root
 * with a walk object that gathers the output in its own fields. They share the small role tests
 * and the token maps kept in Page, so a DOM node carries the same token in both answers. layout()
 * has to run before elements(), which joins its frames to the nodes by backend node id.
 */
#include "PageReader.h"

#include <QSet>

namespace corvane::cua::PageReader {

namespace {

// One accessibility node with the protocol's nested value objects unwrapped. A backendId of 0
// means the entry named no DOM node, and such a node gets neither a token nor a frame.
struct Node {
    QString id;
    QString role;
    QString name;
    QString value;
    bool ignored = false;
    int backendId = 0;
    // Ids rather than pointers, since a child may come later in the array than its parent. They
    // are looked up during the walk, and an id with no node is skipped there.
    QStringList children;
    // A property that is absent reads as a null value, which toBool() turns into false and
    // toString() into an empty string.
    QHash<QString, QJsonValue> properties;
};

class Tree {
public:
    explicit Tree(const QJsonArray& nodes)
    {
        for (const auto& entry : nodes) {
            const QJsonObject object = entry.toObject();
            Node node;
            node.id = object.value(QStringLiteral("nodeId")).toString();
            node.role = object.value(QStringLiteral("role")).toObject().value(QStringLiteral("value")).toString();
            node.name
                = object.value(QStringLiteral("name")).toObject().value(QStringLiteral("value")).toString().trimmed();
            // The value may be text or a number, as with a slider: 50 becomes "50". Other types
            // leave the value empty, and the walks then omit it.
            const QJsonValue value = object.value(QStringLiteral("value")).toObject().value(QStringLiteral("value"));
            node.value = value.isString() ? value.toString()
                : value.isDouble()        ? QString::number(value.toDouble())
                                          : QString();
            node.ignored = object.value(QStringLiteral("ignored")).toBool();
            node.backendId = object.value(QStringLiteral("backendDOMNodeId")).toInt();
            for (const auto& child : object.value(QStringLiteral("childIds")).toArray())
                node.children.append(child.toString());
            for (const auto& property : object.value(QStringLiteral("properties")).toArray()) {
                const QJsonObject p = property.toObject();
                node.properties.insert(p.value(QStringLiteral("name")).toString(),
                    p.value(QStringLiteral("value")).toObject().value(QStringLiteral("value")));
            }
            // The first entry with an id is taken as the root, which relies on the protocol
            // listing the root first. Reordering the array before this point would start the walk
            // in the middle of the page.
            if (m_root.isEmpty())
                m_root = node.id;
            m_nodes.insert(node.id, node);
        }
    }
    const Node* root() const { return node(m_root); }
    // The pointer leads into m_nodes and stays good because the hash is filled only in the
    // constructor. Adding nodes later could rehash it under a running walk.
    const Node* node(const QString& id) const
    {
        const auto it = m_nodes.constFind(id);
        return it == m_nodes.cend() ? nullptr : &*it;
    }

private:
    QHash<QString, Node> m_nodes;
    QString m_root;
};

bool editable(const Node& node)
{
    const QString kind = node.properties.value(QStringLiteral("editable")).toString();
    return kind == QStringLiteral("plaintext") || kind == QStringLiteral("richtext");
}

// Decides who is offered "type". A combobox counts only if it is editable, so a plain drop-down
// list can be clicked but not typed into.
bool typeable(const Node& node)
{
    return node.role == QStringLiteral("textbox") || node.role == QStringLiteral("searchbox")
        || (node.role == QStringLiteral("combobox") && editable(node));
}

// A control without a DOM node is left out even if its role fits, because the token an action
// refers to is made from the backend id.
bool interactive(const Node& node)
{
    static const QSet<QString> roles{ QStringLiteral("button"), QStringLiteral("link"), QStringLiteral("textbox"),
        QStringLiteral("searchbox"), QStringLiteral("combobox"), QStringLiteral("checkbox"), QStringLiteral("radio"),
        QStringLiteral("menuitem"), QStringLiteral("menuitemcheckbox"), QStringLiteral("menuitemradio"),
        QStringLiteral("tab"), QStringLiteral("switch"), QStringLiteral("option"), QStringLiteral("slider"),
        QStringLiteral("spinbutton") };
    return node.backendId != 0 && roles.contains(node.role);
}

// Landmarks, headings and the like, which get an outline line but no token. Unlike interactive(),
// this asks for no DOM node.
bool outlined(const Node& node)
{
    static const QSet<QString> roles{ QStringLiteral("heading"), QStringLiteral("main"), QStringLiteral("navigation"),
        QStringLiteral("banner"), QStringLiteral("contentinfo"), QStringLiteral("complementary"),
        QStringLiteral("form"), QStringLiteral("region"), QStringLiteral("article"), QStringLiteral("search"),
        QStringLiteral("dialog"), QStringLiteral("alert") };
    return roles.contains(node.role);
}

bool disabled(const Node& node)
{
    return node.properties.value(QStringLiteral("disabled")).toBool();
}

QString quoted(const QString& text)
{
    return QLatin1Char('"') + text + QLatin1Char('"');
}

// One pass over the tree for semantic(). Controls go to refs and outline, structure to outline
// only, and text is held in the pending fields until something ends the run.
struct SemanticWalk {
    const Tree& tree;
    Page& page;
    QJsonArray refs;
    QJsonArray content;
    QStringList outline;
    QString pendingText;
    QString pendingRole;
    QString pendingParent;

    // Ends the current run of text. A run of nothing but spaces is dropped without using up a
    // number, so the refs stay consecutive: c1, c2, c3. pendingRole may stay as it is, since the
    // next run sets it before use.
    void flushText()
    {
        if (!pendingText.trimmed().isEmpty())
            content.append(QJsonObject{ { QStringLiteral("ref"), QStringLiteral("c%1").arg(content.size() + 1) },
                { QStringLiteral("role"), pendingRole }, { QStringLiteral("name"), pendingText.simplified() } });
        pendingText.clear();
        pendingParent.clear();
    }

    void walk(const Node& node, const Node* parent, int depth)
    {
        // These roles add no line of their own, so their children are walked at the same depth. A
        // button inside main, two generics and a listitem is still indented by one step, not four.
        if (node.ignored || node.role == QStringLiteral("none") || node.role == QStringLiteral("generic")
            || node.role == QStringLiteral("RootWebArea") || node.role == QStringLiteral("paragraph")
            || node.role == QStringLiteral("list") || node.role == QStringLiteral("listitem")
            || node.role == QStringLiteral("group") || node.role == QStringLiteral("LineBreak")) {
            // A line break splits the text around it into two content entries, even under one
            // parent.
            if (node.role == QStringLiteral("LineBreak"))
                flushText();
            walkChildren(node, depth);
            return;
        }
        if (node.role == QStringLiteral("StaticText")) {
            const QString parentId = parent ? parent->id : QString();
            // Text joins the run only while its direct parent is the same. "Hello" and "world" in
            // one paragraph become "Hello world", while the texts of two paragraphs become two
            // entries.
            if (!pendingText.isEmpty() && pendingParent != parentId)
                flushText();
            // The run is labelled with the role of its parent, such as "paragraph", or with "text"
            // if the parent is ignored or there is none.
            if (pendingText.isEmpty())
                pendingRole = parent && !parent->ignored ? parent->role : QStringLiteral("text");
            pendingParent = parentId;
            pendingText += (pendingText.isEmpty() ? QString() : QStringLiteral(" ")) + node.name;
            return;
        }
        // Any node that gets this far ends the text before it. With "Read", a link and "now" in
        // one paragraph, "Read" and "now" become two entries instead of being joined across the
        // link.
        flushText();
        const QString indent(depth * 2, QLatin1Char(' '));
        if (interactive(node)) {
            const QString token = tokenFor(page, node.backendId);
            // Search boxes and editable comboboxes are reported as "textbox" too, so a caller has
            // one role to look for when it wants to type.
            const QString role = typeable(node) ? QStringLiteral("textbox") : node.role;
            QJsonArray actions{ QStringLiteral("click") };
            if (typeable(node))
                actions.append(QStringLiteral("type"));
            QJsonObject states;
            if (disabled(node))
                states.insert(QStringLiteral("disabled"), true);
            if (editable(node))
                states.insert(QStringLiteral("editable"), node.properties.value(QStringLiteral("editable")).toString());
            if (node.properties.value(QStringLiteral("focused")).toBool())
                states.insert(QStringLiteral("focused"), true);
            // Kept even when it is "false", unlike disabled and focused, which appear only when
            // true. It is text and not a bool because the protocol also has the state "mixed".
            if (node.properties.contains(QStringLiteral("checked")))
                states.insert(QStringLiteral("checked"), node.properties.value(QStringLiteral("checked")).toString());
            QJsonObject ref{ { QStringLiteral("ref"), token }, { QStringLiteral("role"), role },
                { QStringLiteral("actions"), actions }, { QStringLiteral("states"), states } };
            if (!node.name.isEmpty())
                ref.insert(QStringLiteral("name"), node.name);
            if (!node.value.isEmpty())
                ref.insert(QStringLiteral("value"), node.value);
            refs.append(ref);
            // A named and filled field one level down comes out as two spaces and then: - textbox
            // "City" [e3] = "Oslo".
            QString line = indent + QStringLiteral("- ") + role;
            if (!node.name.isEmpty())
                line += QLatin1Char(' ') + quoted(node.name);
            line += QStringLiteral(" [") + token + QLatin1Char(']');
            if (!node.value.isEmpty())
                line += QStringLiteral(" = ") + quoted(node.value);
            if (disabled(node))
                line += QStringLiteral(" (disabled)");
            outline.append(line);
            // Text inside a control is its name already.
            return;
        }
        if (outlined(node)) {
            QString line = indent + QStringLiteral("- ") + node.role;
            if (!node.name.isEmpty())
                line += QLatin1Char(' ') + quoted(node.name);
            const QJsonValue level = node.properties.value(QStringLiteral("level"));
            if (node.role == QStringLiteral("heading") && !level.isUndefined())
                line += QStringLiteral(" (level %1)").arg(level.toInt());
            outline.append(line);
            // The heading's name already holds its words, so its children aren't walked and the
            // words don't appear again in content.
            if (node.role == QStringLiteral("heading"))
                return;
            walkChildren(node, depth + 1);
            flushText();
            return;
        }
        walkChildren(node, depth);
        flushText();
    }

    // Passes the direct parent on even if it was looked through, because the text grouping in
    // walk() compares parent ids.
    void walkChildren(const Node& node, int depth)
    {
        for (const QString& id : node.children)
            if (const Node* child = tree.node(id))
                walk(*child, &node, depth);
    }
};

// Gives the role under its macOS accessibility name. Roles that depend on a property are settled
// after the table: a multiline textbox is an AXTextArea, and a combobox that isn't editable an
// AXPopUpButton.
QString desktopRole(const Node& node)
{
    static const QHash<QString, QString> table{ { QStringLiteral("button"), QStringLiteral("AXButton") },
        { QStringLiteral("link"), QStringLiteral("AXLink") },
        { QStringLiteral("searchbox"), QStringLiteral("AXSearchField") },
        { QStringLiteral("checkbox"), QStringLiteral("AXCheckBox") },
        { QStringLiteral("switch"), QStringLiteral("AXCheckBox") },
        { QStringLiteral("radio"), QStringLiteral("AXRadioButton") },
        { QStringLiteral("tab"), QStringLiteral("AXRadioButton") },
        { QStringLiteral("menuitem"), QStringLiteral("AXMenuItem") },
        { QStringLiteral("heading"), QStringLiteral("AXHeading") },
        { QStringLiteral("StaticText"), QStringLiteral("AXStaticText") },
        { QStringLiteral("generic"), QStringLiteral("AXGroup") },
        { QStringLiteral("paragraph"), QStringLiteral("AXGroup") },
        { QStringLiteral("image"), QStringLiteral("AXImage") }, { QStringLiteral("img"), QStringLiteral("AXImage") },
        { QStringLiteral("RootWebArea"), QStringLiteral("AXWebArea") } };
    if (node.role == QStringLiteral("textbox"))
        return node.properties.value(QStringLiteral("multiline")).toBool() ? QStringLiteral("AXTextArea")
                                                                           : QStringLiteral("AXTextField");
    if (node.role == QStringLiteral("combobox"))
        return editable(node) ? QStringLiteral("AXComboBox") : QStringLiteral("AXPopUpButton");
    const QString mapped = table.value(node.role);
    if (!mapped.isEmpty())
        return mapped;
    // For a role outside the table the name is formed from the role itself: "slider" becomes
    // "AXSlider".
    return QStringLiteral("AX") + node.role.left(1).toUpper() + node.role.mid(1);
}

// One pass over the tree for elements(). It holds references to the tree, the page and the frames,
// so all three must outlive the walk.
struct ElementWalk {
    const Tree& tree;
    Page& page;
    const QHash<int, QRectF>& frames;
    QPointF origin;
    int maxElements;
    QJsonArray elements;

    void add(const Node& node, int depth)
    {
        // Once the list is full the walk still runs to its end but adds nothing, and the nodes
        // past the limit are given no new tokens.
        if (elements.size() >= maxElements)
            return;
        // The size before appending is the element's index, so an index always equals the position
        // in the array.
        QJsonObject element{ { QStringLiteral("element_index"), elements.size() }, { QStringLiteral("depth"), depth },
            { QStringLiteral("role"), desktopRole(node) } };
        if (!node.name.isEmpty())
            element.insert(QStringLiteral("label"), node.name);
        if (!node.value.isEmpty())
            element.insert(QStringLiteral("value"), node.value);
        // Every element of the page has a token, as on a desktop: its texts can be clicked too, and
        // a reader that keeps only the elements with tokens still reads the page's words.
        if (node.backendId != 0)
            element.insert(QStringLiteral("element_token"), tokenFor(page, node.backendId));
        if (interactive(node)) {
            element.insert(QStringLiteral("actions"), QJsonArray{ QStringLiteral("AXPress") });
            element.insert(QStringLiteral("enabled"), !disabled(node));
        }
        // A node with no layout box simply has no "frame". Only the position is moved by origin: a
        // box at (10, 20) with origin (100, 50) lands at (110, 70) with its size unchanged.
        const auto frame = frames.constFind(node.backendId);
        if (node.backendId != 0 && frame != frames.cend())
            element.insert(QStringLiteral("frame"),
                QJsonObject{ { QStringLiteral("x"), frame->x() + origin.x() },
                    { QStringLiteral("y"), frame->y() + origin.y() }, { QStringLiteral("w"), frame->width() },
                    { QStringLiteral("h"), frame->height() } });
        elements.append(element);
    }

    void walk(const Node& node, int depth)
    {
        // Inline text boxes are the rendered pieces of a StaticText, and their words are already
        // in its name.
        if (node.role == QStringLiteral("InlineTextBox"))
            return;
        // Unnamed generics and paragraphs are mere wrappers and are left out, but their children
        // are still walked. With a name they are listed, as AXGroup.
        const bool shown = !node.ignored && node.role != QStringLiteral("none")
            && !((node.role == QStringLiteral("generic") || node.role == QStringLiteral("paragraph"))
                && node.name.isEmpty());
        if (shown)
            add(node, depth);
        // A typeable control already shows its content as its value, so its inner nodes would
        // repeat it. Other controls are walked further, which is where this differs from
        // SemanticWalk.
        if (node.role == QStringLiteral("StaticText") || (shown && interactive(node) && typeable(node)))
            return;
        // Children move one level down only if this node was listed, so depth counts the listed
        // ancestors, not the raw ones.
        for (const QString& id : node.children)
            if (const Node* child = tree.node(id))
                walk(*child, shown ? depth + 1 : depth);
    }
};

} // namespace

// Keeps tokenOfNode and nodeOfToken as exact opposites. A change to one must be made to the other,
// or a token would no longer lead back to its node.
QString tokenFor(Page& page, int backendNodeId)
{
    auto it = page.tokenOfNode.constFind(backendNodeId);
    if (it != page.tokenOfNode.cend())
        return *it;
    // The counter only goes up here, so a token isn't given to a second node: at 7 this makes "e7"
    // and leaves 8.
    const QString token = QStringLiteral("e%1").arg(page.nextToken++);
    page.tokenOfNode.insert(backendNodeId, token);
    page.nodeOfToken.insert(token, backendNodeId);
    return token;
}

QJsonObject semantic(const QJsonArray& axNodes, Page& page, const QString& url, const QString& title)
{
    const Tree tree(axNodes);
    // Filled by position, so the order of the fields in SemanticWalk matters. The six empty braces
    // are the lists and the pending text.
    SemanticWalk walk{ tree, page, {}, {}, {}, {}, {}, {} };
    if (const Node* root = tree.root())
        walk.walk(*root, nullptr, 0);
    // If the page ends in plain text under a looked-through root, nothing in the walk has ended
    // that run, and without this call it would be lost.
    walk.flushText();
    return QJsonObject{ { QStringLiteral("status"), QStringLiteral("ok") },
        { QStringLiteral("snapshot_format"), QStringLiteral("semantic_v2") }, { QStringLiteral("refs"), walk.refs },
        { QStringLiteral("outline"), walk.outline.join(QLatin1Char('\n')) },
        { QStringLiteral("content_refs"), walk.content },
        { QStringLiteral("page"), QJsonObject{ { QStringLiteral("url"), url }, { QStringLiteral("title"), title } } },
        { QStringLiteral("target_id"), page.targetId } };
}

// Joins the snapshot's parallel arrays: entry i of nodeIndex is a position in the node arrays, and
// entry i of bounds is that node's box. Only the first document is read. Missing data gives an
// empty hash rather than an error.
QHash<int, QRectF> layout(const QJsonObject& domSnapshot)
{
    QHash<int, QRectF> frames;
    const QJsonObject document = domSnapshot.value(QStringLiteral("documents")).toArray().first().toObject();
    const QJsonArray backendIds
        = document.value(QStringLiteral("nodes")).toObject().value(QStringLiteral("backendNodeId")).toArray();
    const QJsonObject layoutTree = document.value(QStringLiteral("layout")).toObject();
    const QJsonArray nodeIndex = layoutTree.value(QStringLiteral("nodeIndex")).toArray();
    const QJsonArray bounds = layoutTree.value(QStringLiteral("bounds")).toArray();
    const double scrollX = document.value(QStringLiteral("scrollOffsetX")).toDouble();
    const double scrollY = document.value(QStringLiteral("scrollOffsetY")).toDouble();
    for (qsizetype i = 0; i < nodeIndex.size() && i < bounds.size(); ++i) {
        const int backendId = backendIds.at(nodeIndex.at(i).toInt()).toInt();
        const QJsonArray box = bounds.at(i).toArray();
        // The first usable box of a node wins. An index outside the node array reads as id 0 and
        // is skipped here too.
        if (backendId == 0 || box.size() < 4 || frames.contains(backendId))
            continue;
        // Boxes are measured from the top of the document, so the scroll offset is taken off: y
        // 1200 with the page scrolled by 1000 gives 200 in the viewport.
        frames.insert(backendId,
            QRectF(box.at(0).toDouble() - scrollX, box.at(1).toDouble() - scrollY, box.at(2).toDouble(),
                box.at(3).toDouble()));
    }
    return frames;
}

QJsonArray elements(const QJsonArray& axNodes, Page& page, const QString& title, const QHash<int, QRectF>& frames,
    QPointF origin, int maxElements)
{
    const Tree tree(axNodes);
    ElementWalk walk{ tree, page, frames, origin, maxElements, {} };
    // The window is added directly, not through add(), so it is there even for an empty tree. It
    // takes index 0 and counts toward maxElements, and the page's root starts at depth 1.
    walk.elements.append(QJsonObject{ { QStringLiteral("element_index"), 0 }, { QStringLiteral("depth"), 0 },
        { QStringLiteral("role"), QStringLiteral("AXWindow") }, { QStringLiteral("label"), title } });
    if (const Node* root = tree.root())
        walk.walk(*root, 1);
    return walk.elements;
}

} // namespace corvane::cua::PageReader
