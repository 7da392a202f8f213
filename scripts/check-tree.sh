#!/usr/bin/env bash
# Checks that keep the tree in shape: formatting, one-way layers, and files small enough to read.
# Run by CTest (test "tree_checks"); prints every offence and exits non-zero if there is one.
set -uo pipefail
cd "$(dirname "$0")/.."

failed=0
fail() {
    printf '%s\n' "$*"
    failed=1
}

sources() { git ls-files -co --exclude-standard -- "$@" | grep -E '\.(cpp|h)$'; }

# 1. Formatted by the repository's .clang-format.
if command -v clang-format >/dev/null 2>&1; then
    unformatted=$(sources Kit App tools tests | xargs -r clang-format --dry-run -Werror 2>&1 | grep -E '^[^ ]+:[0-9]+:[0-9]+: error' | cut -d: -f1 | sort -u)
    [ -z "$unformatted" ] || fail "Not formatted (run clang-format -i):" "$unformatted"
else
    fail "clang-format is not installed (scripts/install-deps.sh installs it)"
fi

# 2. Layers. Each Kit folder may include only the folders below it.
allowed() {
    case "$1" in
    Core) echo "Core" ;;
    API) echo "Core API" ;;
    Review) echo "Core API Review" ;;
    Driver) echo "Core Driver" ;;
    Browser) echo "Core API Driver Browser" ;;
    Sender) echo "Core API Review Driver Browser Sender" ;;
    MCP) echo "Core MCP" ;;
    esac
}
# Every folder of ROOT includes only the folders its rule (a function of the folder's name) lists.
check_layers() {
    local root=$1 rule=$2 dir layer ok file line target top
    for dir in "$root"/*/; do
        layer=$(basename "$dir")
        ok=$($rule "$layer")
        if [ -z "$ok" ]; then
            fail "$root/$layer is not a known layer: add it to scripts/check-tree.sh"
            continue
        fi
        while IFS=: read -r file line target; do
            top=${target%%/*}
            case " $ok " in *" $top "*) ;; *) fail "$file:$line: $root/$layer includes $target" ;; esac
        done < <(sources "$root/$layer" | xargs -r grep -HnoE '#include "[A-Za-z]+/[^"]+"' | sed -E 's/#include "([^"]+)"/\1/')
    done
}
check_layers Kit allowed
# The application's layers, top down: main.cpp may include anything; the screens sit on posting's,
# the assistant's and the media's level, which sit on the desktop glue, which sits on the model;
# all of them may include the Kit. tools/ and tests/ sit on top and may include anything.
kit_layers=$(for dir in Kit/*/; do basename "$dir"; done | tr '\n' ' ')
app_allowed() {
    case "$1" in
    Model) echo "Model $kit_layers" ;;
    Platform) echo "Platform Model $kit_layers" ;;
    Posting) echo "Posting Platform Model $kit_layers" ;;
    Assistant) echo "Assistant Platform Model $kit_layers" ;;
    Media) echo "Media Platform Model $kit_layers" ;;
    Views) echo "Views Model Platform $kit_layers" ;;
    esac
}
check_layers App app_allowed
# The screens' own floors, top down: the shell composes the screens; a screen (any other folder)
# builds on sheets, widgets and the theme, never on another screen; sheets on widgets and the
# theme; widgets on the theme.
views_allowed() {
    case "$1" in
    Shell) for dir in App/Views/*/; do basename "$dir"; done | tr '\n' ' ' ;;
    Sheets) echo "Sheets Widgets Theme" ;;
    Widgets) echo "Widgets Theme" ;;
    Theme) echo "Theme" ;;
    *) echo "$1 Sheets Widgets Theme" ;;
    esac
}
for dir in App/Views/*/; do
    floor=$(basename "$dir")
    ok=$(views_allowed "$floor")
    while IFS=: read -r file line target; do
        case " $ok " in *" ${target%%/*} "*) ;; *) fail "$file:$line: App/Views/$floor includes Views/$target" ;; esac
    done < <(sources "$dir" | xargs -r grep -HnoE '#include "Views/[A-Za-z]+/[^"]+"' | sed -E 's/#include "Views\/([^"]+)"/\1/')
done
# Includes name a file by its folder, so a folder name says which folder it is across Kit/ and App/.
folders=$(git ls-files -co --exclude-standard -- Kit App | xargs -rn1 dirname \
    | awk -F/ '{ path = $1; for (i = 2; i <= NF; i++) { path = path "/" $i; print path } }' | sort -u)
for name in $(printf '%s\n' "$folders" | xargs -rn1 basename | sort | uniq -d); do
    fail "Folder name $name repeats: $(printf '%s\n' "$folders" | grep -E "/$name\$" | paste -sd ' ')"
done
# The framework and the application's model never show a window.
widgets=$(sources Kit App/Model App/Posting App/Assistant App/Platform 2>/dev/null \
    | xargs -r grep -lE '#include <(QtWidgets/|QWidget|QApplication|QDialog|QMessageBox|QMainWindow)' 2>/dev/null)
[ -z "$widgets" ] || fail "Widgets included outside the screens:" "$widgets"
grep -qE 'Widgets' Kit/CMakeLists.txt && fail "Kit/CMakeLists.txt links Widgets"
# Nothing in the framework reaches up into the application, the tools or the tests.
up=$(sources Kit | xargs -r grep -HnE '#include "(App|Views|Model|Posting|Assistant|Platform|tools|tests)/' 2>/dev/null)
[ -z "$up" ] || fail "Kit includes from above it:" "$up"

# Posting orchestration sees the model only through its ports and inputs, and never the screens.
posting_up=$(sources App/Posting | xargs -r grep -HnE '#include "(Model/AppModel\.h|Views/)' 2>/dev/null)
[ -z "$posting_up" ] || fail "App/Posting reaches past the model's ports:" "$posting_up"
# A screen depends on the controllers it shows; only the shell's composition holds the whole model.
composition='App/Views/Shell/(MainWindow|Screens|Shell|SheetHost)\.(h|cpp):'
views_up=$(sources App/Views | xargs -r grep -HnwE 'AppModel(\.h)?' 2>/dev/null | grep -vE "^$composition")
[ -z "$views_up" ] || fail "Screens that take the whole model instead of the controllers they show:" "$views_up"
core_up=$(sources App/Views | xargs -r grep -HnwE 'ModelCore(\.h)?' 2>/dev/null)
[ -z "$core_up" ] || fail "Screens that take the model's core instead of the states they show:" "$core_up"

# The shared controls and the look are the screens' own: they take plain values and the Kit's
# records from the screen that uses them, and know nothing of the application's rooms.
generic_up=$(sources App/Views/Widgets App/Views/Theme \
    | xargs -r grep -HnE '#include "(Model|Platform|Posting|Assistant|Media)/' 2>/dev/null)
[ -z "$generic_up" ] || fail "Shared controls or the look reach into the application:" "$generic_up"
# Only the application's entry touches a process-wide instance; everything else is handed what it
# uses.
shared=$(sources App tools | grep -vxF App/main.cpp | xargs -r grep -HnE '::shared\(\)' 2>/dev/null)
[ -z "$shared" ] || fail "A process-wide instance used outside App/main.cpp:" "$shared"

# 3. No source file of Kit, App or tools over 800 lines. Data tables may be longer; they say so in
# their first line with the comment "// Data table".
while read -r n file; do
    [ "$file" = total ] && continue
    [ "$n" -le 800 ] && continue
    head -n 1 "$file" | grep -q '^// Data table' && continue
    fail "$file has $n lines (at most 800): split it by concern"
done < <(sources Kit App tools | xargs -r wc -l)

# 4. Screens read the states and change them through the model's operations: nothing in App/Views
# calls a state's setter (the third argument of each CORVANE_STATE line). A port of the model may
# offer an operation of the same name (the pause); such a call passes when its receiver is declared,
# in the file or its header, as a pointer to a port that declares that operation.
setters=$(sources App/Model | xargs -r grep -hE '^[[:space:]]*CORVANE_STATE\(' \
    | sed -E 's/^[[:space:]]*CORVANE_STATE\(//' | awk -F, '{ gsub(/[[:space:]]/, "", $3); print $3 }' | sort -u)
if [ -z "$setters" ]; then
    fail "No CORVANE_STATE setters found: scripts/check-tree.sh no longer reads the states"
else
    names=$(paste -sd '|' <<<"$setters")
    port_call() {
        local file=$1 name=$2 receiver=$3 ports
        ports=$(sources App/Model/Ports | xargs -r grep -lE "virtual[^;]*\b$name\(" \
            | xargs -r grep -hoE '^class [A-Za-z]+' | cut -d' ' -f2 | paste -sd '|')
        [ -n "$ports" ] && grep -qE "\b($ports)\*[[:space:]]*$receiver\b" "$file" "${file%.cpp}.h" 2>/dev/null
    }
    while IFS=: read -r file line text; do
        for name in $(grep -owE "$names" <<<"$text" | sort -u); do
            calls=$(grep -oE "[A-Za-z_][A-Za-z0-9_]*(->|\.)$name\(" <<<"$text")
            bare=$(sed -E "s/[A-Za-z_][A-Za-z0-9_]*(->|\.)$name\(//g" <<<"$text" | grep -cwE "$name")
            offence=$bare
            for call in $calls; do
                receiver=$(sed -E 's/(->|\.).*//' <<<"$call")
                port_call "$file" "$name" "$receiver" || offence=1
            done
            [ "$offence" -eq 0 ] || fail "$file:$line: a screen calls the state setter $name: call a model operation"
        done
    done < <(sources App/Views | xargs -r grep -HnwE "$names")
fi

exit $failed
