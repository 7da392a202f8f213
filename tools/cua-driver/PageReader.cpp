#include "PageReader.h"

#include <QSet>

namespace corvane::cua::PageReader {

using namespace Qt::StringLiterals;

namespace {

struct Node {
    QString id;
    QString role;
    QString name;
    QString value;
    bool ignored = false;
    int backendId = 0;
    QStringList children;
    QHash<QString, QJsonValue> properties;
};

class Tree {
public:
    explicit Tree(const QJsonArray& nodes)
    {
        for (const auto& entry : nodes) {
            const QJsonObject object = entry.toObject();
            Node node;
            node.id = object.value(u"nodeId"_s).toString();
            node.role = object.value(u"role"_s).toObject().value(u"value"_s).toString();
            node.name = object.value(u"name"_s).toObject().value(u"value"_s).toString().trimmed();
            const QJsonValue value = object.value(u"value"_s).toObject().value(u"value"_s);
            node.value = value.isString() ? value.toString() : value.isDouble() ? QString::number(value.toDouble()) : QString();
            node.ignored = object.value(u"ignored"_s).toBool();
            node.backendId = object.value(u"backendDOMNodeId"_s).toInt();
            for (const auto& child : object.value(u"childIds"_s).toArray())
                node.children.append(child.toString());
            for (const auto& property : object.value(u"properties"_s).toArray()) {
                const QJsonObject p = property.toObject();
                node.properties.insert(p.value(u"name"_s).toString(), p.value(u"value"_s).toObject().value(u"value"_s));
            }
            if (m_root.isEmpty())
                m_root = node.id;
            m_nodes.insert(node.id, node);
        }
    }
    const Node* root() const { return node(m_root); }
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
    const QString kind = node.properties.value(u"editable"_s).toString();
    return kind == u"plaintext"_s || kind == u"richtext"_s;
}

bool typeable(const Node& node)
{
    return node.role == u"textbox"_s || node.role == u"searchbox"_s || (node.role == u"combobox"_s && editable(node));
}

bool interactive(const Node& node)
{
    static const QSet<QString> roles{u"button"_s, u"link"_s, u"textbox"_s,
        u"searchbox"_s, u"combobox"_s, u"checkbox"_s, u"radio"_s,
        u"menuitem"_s, u"menuitemcheckbox"_s, u"menuitemradio"_s,
        u"tab"_s, u"switch"_s, u"option"_s, u"slider"_s,
        u"spinbutton"_s};
    return node.backendId != 0 && roles.contains(node.role);
}

bool outlined(const Node& node)
{
    static const QSet<QString> roles{u"heading"_s, u"main"_s, u"navigation"_s,
        u"banner"_s, u"contentinfo"_s, u"complementary"_s, u"form"_s,
        u"region"_s, u"article"_s, u"search"_s, u"dialog"_s,
        u"alert"_s};
    return roles.contains(node.role);
}

bool disabled(const Node& node)
{
    return node.properties.value(u"disabled"_s).toBool();
}

QString quoted(const QString& text)
{
    return QLatin1Char('"') + text + QLatin1Char('"');
}

struct SemanticWalk {
    const Tree& tree;
    Page& page;
    QJsonArray refs;
    QJsonArray content;
    QStringList outline;
    QString pendingText;
    QString pendingRole;
    QString pendingParent;

    void flushText()
    {
        if (!pendingText.trimmed().isEmpty())
            content.append(QJsonObject{{u"ref"_s, u"c%1"_s.arg(content.size() + 1)},
                {u"role"_s, pendingRole}, {u"name"_s, pendingText.simplified()}});
        pendingText.clear();
        pendingParent.clear();
    }

    void walk(const Node& node, const Node* parent, int depth)
    {
        if (node.ignored || node.role == u"none"_s || node.role == u"generic"_s || node.role == u"RootWebArea"_s
            || node.role == u"paragraph"_s || node.role == u"list"_s || node.role == u"listitem"_s
            || node.role == u"group"_s || node.role == u"LineBreak"_s) {
            if (node.role == u"LineBreak"_s)
                flushText();
            walkChildren(node, depth);
            return;
        }
        if (node.role == u"StaticText"_s) {
            const QString parentId = parent ? parent->id : QString();
            if (!pendingText.isEmpty() && pendingParent != parentId)
                flushText();
            if (pendingText.isEmpty())
                pendingRole = parent && !parent->ignored ? parent->role : u"text"_s;
            pendingParent = parentId;
            pendingText += (pendingText.isEmpty() ? QString() : u" "_s) + node.name;
            return;
        }
        flushText();
        const QString indent(depth * 2, QLatin1Char(' '));
        if (interactive(node)) {
            const QString token = tokenFor(page, node.backendId);
            const QString role = typeable(node) ? u"textbox"_s : node.role;
            QJsonArray actions{u"click"_s};
            if (typeable(node))
                actions.append(u"type"_s);
            QJsonObject states;
            if (disabled(node))
                states.insert(u"disabled"_s, true);
            if (editable(node))
                states.insert(u"editable"_s, node.properties.value(u"editable"_s).toString());
            if (node.properties.value(u"focused"_s).toBool())
                states.insert(u"focused"_s, true);
            if (node.properties.contains(u"checked"_s))
                states.insert(u"checked"_s, node.properties.value(u"checked"_s).toString());
            QJsonObject ref{{u"ref"_s, token}, {u"role"_s, role},
                {u"actions"_s, actions}, {u"states"_s, states}};
            if (!node.name.isEmpty())
                ref.insert(u"name"_s, node.name);
            if (!node.value.isEmpty())
                ref.insert(u"value"_s, node.value);
            refs.append(ref);
            QString line = indent + u"- "_s + role;
            if (!node.name.isEmpty())
                line += QLatin1Char(' ') + quoted(node.name);
            line += u" ["_s + token + QLatin1Char(']');
            if (!node.value.isEmpty())
                line += u" = "_s + quoted(node.value);
            if (disabled(node))
                line += u" (disabled)"_s;
            outline.append(line);
            // Text inside a control is its name already.
            return;
        }
        if (outlined(node)) {
            QString line = indent + u"- "_s + node.role;
            if (!node.name.isEmpty())
                line += QLatin1Char(' ') + quoted(node.name);
            const QJsonValue level = node.properties.value(u"level"_s);
            if (node.role == u"heading"_s && !level.isUndefined())
                line += u" (level %1)"_s.arg(level.toInt());
            outline.append(line);
            if (node.role == u"heading"_s)
                return;
            walkChildren(node, depth + 1);
            flushText();
            return;
        }
        walkChildren(node, depth);
        flushText();
    }

    void walkChildren(const Node& node, int depth)
    {
        for (const QString& id : node.children)
            if (const Node* child = tree.node(id))
                walk(*child, &node, depth);
    }
};

QString desktopRole(const Node& node)
{
    static const QHash<QString, QString> table{{u"button"_s, u"AXButton"_s},
        {u"link"_s, u"AXLink"_s}, {u"searchbox"_s, u"AXSearchField"_s},
        {u"checkbox"_s, u"AXCheckBox"_s}, {u"switch"_s, u"AXCheckBox"_s},
        {u"radio"_s, u"AXRadioButton"_s}, {u"tab"_s, u"AXRadioButton"_s},
        {u"menuitem"_s, u"AXMenuItem"_s}, {u"heading"_s, u"AXHeading"_s},
        {u"StaticText"_s, u"AXStaticText"_s}, {u"generic"_s, u"AXGroup"_s},
        {u"paragraph"_s, u"AXGroup"_s}, {u"image"_s, u"AXImage"_s},
        {u"img"_s, u"AXImage"_s}, {u"RootWebArea"_s, u"AXWebArea"_s}};
    if (node.role == u"textbox"_s)
        return node.properties.value(u"multiline"_s).toBool() ? u"AXTextArea"_s
                                                                            : u"AXTextField"_s;
    if (node.role == u"combobox"_s)
        return editable(node) ? u"AXComboBox"_s : u"AXPopUpButton"_s;
    const QString mapped = table.value(node.role);
    if (!mapped.isEmpty())
        return mapped;
    return u"AX"_s + node.role.left(1).toUpper() + node.role.mid(1);
}

struct ElementWalk {
    const Tree& tree;
    Page& page;
    const QHash<int, QRectF>& frames;
    QPointF origin;
    int maxElements;
    QJsonArray elements;

    void add(const Node& node, int depth)
    {
        if (elements.size() >= maxElements)
            return;
        QJsonObject element{{u"element_index"_s, elements.size()}, {u"depth"_s, depth},
            {u"role"_s, desktopRole(node)}};
        if (!node.name.isEmpty())
            element.insert(u"label"_s, node.name);
        if (!node.value.isEmpty())
            element.insert(u"value"_s, node.value);
        if (interactive(node)) {
            element.insert(u"element_token"_s, tokenFor(page, node.backendId));
            element.insert(u"actions"_s, QJsonArray{u"AXPress"_s});
            element.insert(u"enabled"_s, !disabled(node));
        }
        const auto frame = frames.constFind(node.backendId);
        if (node.backendId != 0 && frame != frames.cend())
            element.insert(u"frame"_s,
                QJsonObject{{u"x"_s, frame->x() + origin.x()}, {u"y"_s, frame->y() + origin.y()},
                    {u"w"_s, frame->width()}, {u"h"_s, frame->height()}});
        elements.append(element);
    }

    void walk(const Node& node, int depth)
    {
        if (node.role == u"InlineTextBox"_s)
            return;
        const bool shown = !node.ignored && node.role != u"none"_s
            && !((node.role == u"generic"_s || node.role == u"paragraph"_s) && node.name.isEmpty());
        if (shown)
            add(node, depth);
        if (node.role == u"StaticText"_s || (shown && interactive(node) && typeable(node)))
            return;
        for (const QString& id : node.children)
            if (const Node* child = tree.node(id))
                walk(*child, shown ? depth + 1 : depth);
    }
};

} // namespace

QString tokenFor(Page& page, int backendNodeId)
{
    auto it = page.tokenOfNode.constFind(backendNodeId);
    if (it != page.tokenOfNode.cend())
        return *it;
    const QString token = u"e%1"_s.arg(page.nextToken++);
    page.tokenOfNode.insert(backendNodeId, token);
    page.nodeOfToken.insert(token, backendNodeId);
    return token;
}

QJsonObject semantic(const QJsonArray& axNodes, Page& page, const QString& url, const QString& title)
{
    const Tree tree(axNodes);
    SemanticWalk walk{tree, page, {}, {}, {}, {}, {}, {}};
    if (const Node* root = tree.root())
        walk.walk(*root, nullptr, 0);
    walk.flushText();
    return QJsonObject{{u"status"_s, u"ok"_s}, {u"snapshot_format"_s, u"semantic_v2"_s},
        {u"refs"_s, walk.refs}, {u"outline"_s, walk.outline.join(QLatin1Char('\n'))},
        {u"content_refs"_s, walk.content},
        {u"page"_s, QJsonObject{{u"url"_s, url}, {u"title"_s, title}}},
        {u"target_id"_s, page.targetId}};
}

QHash<int, QRectF> layout(const QJsonObject& domSnapshot)
{
    QHash<int, QRectF> frames;
    const QJsonObject document = domSnapshot.value(u"documents"_s).toArray().first().toObject();
    const QJsonArray backendIds = document.value(u"nodes"_s).toObject().value(u"backendNodeId"_s).toArray();
    const QJsonObject layoutTree = document.value(u"layout"_s).toObject();
    const QJsonArray nodeIndex = layoutTree.value(u"nodeIndex"_s).toArray();
    const QJsonArray bounds = layoutTree.value(u"bounds"_s).toArray();
    const double scrollX = document.value(u"scrollOffsetX"_s).toDouble();
    const double scrollY = document.value(u"scrollOffsetY"_s).toDouble();
    for (qsizetype i = 0; i < nodeIndex.size() && i < bounds.size(); ++i) {
        const int backendId = backendIds.at(nodeIndex.at(i).toInt()).toInt();
        const QJsonArray box = bounds.at(i).toArray();
        if (backendId == 0 || box.size() < 4 || frames.contains(backendId))
            continue;
        frames.insert(backendId, QRectF(box.at(0).toDouble() - scrollX, box.at(1).toDouble() - scrollY,
                                     box.at(2).toDouble(), box.at(3).toDouble()));
    }
    return frames;
}

QJsonArray elements(const QJsonArray& axNodes, Page& page, const QString& title, const QHash<int, QRectF>& frames,
    QPointF origin, int maxElements)
{
    const Tree tree(axNodes);
    ElementWalk walk{tree, page, frames, origin, maxElements, {}};
    walk.elements.append(QJsonObject{{u"element_index"_s, 0}, {u"depth"_s, 0},
        {u"role"_s, u"AXWindow"_s}, {u"label"_s, title}});
    if (const Node* root = tree.root())
        walk.walk(*root, 1);
    return walk.elements;
}

} // namespace corvane::cua::PageReader
