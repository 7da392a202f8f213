# Precompiled headers: the Qt, QCoro and standard headers most of our files include are parsed once
# for the whole build instead of once for every batch and every test program. Only headers from
# outside the tree are listed, so our own files can move freely.
#
# A precompiled header is made by a target of its own that carries only the definitions each of its
# users carries too (QT_CORE_LIB, QT_NO_KEYWORDS, ...): the compiler refuses a precompiled header
# made with a definition its user lacks or spells otherwise, and that refusal fails the build.
# Definitions the listed headers never test (QT_TESTLIB_LIB, QT_WIDGETS_LIB, FAKE_DRIVER, ...) may
# differ, which is why QTest, whose headers test several of them, is not listed.

set(CORVANE_PCH_CORE
  <algorithm> <array> <chrono> <cmath> <functional> <memory> <optional> <utility> <vector>
  <QByteArray> <QCoreApplication> <QDateTime> <QDir> <QFile> <QFileInfo> <QHash> <QJsonArray>
  <QJsonDocument> <QJsonObject> <QJsonValue> <QList> <QMap> <QNetworkAccessManager>
  <QNetworkReply> <QObject> <QPointer> <QProcess> <QRegularExpression> <QSet> <QString>
  <QStringList> <QTemporaryDir> <QTimer> <QUrl>
  <QCoroTask>)
set(CORVANE_PCH_WIDGETS ${CORVANE_PCH_CORE}
  <QAbstractButton> <QApplication> <QDialog> <QEvent> <QGuiApplication> <QHBoxLayout> <QLabel>
  <QMenu> <QPainter> <QPushButton> <QToolButton> <QVBoxLayout> <QWidget>)

file(CONFIGURE OUTPUT ${CMAKE_BINARY_DIR}/corvane_pch.cpp
  CONTENT "// Compiled only so that its target makes the precompiled header.\n")

# corvane_pch_target(NAME CORE|WIDGETS): a target that makes the precompiled header of that list
# with the compile options of the folder it is made in, for the targets built with the same
# options (the compiler may refuse a header made with other optimisation).
function(corvane_pch_target name kind)
  add_library(${name} OBJECT ${CMAKE_BINARY_DIR}/corvane_pch.cpp)
  set_target_properties(${name} PROPERTIES AUTOMOC OFF UNITY_BUILD OFF)
  # What CorvaneKit passes on to everything built on it.
  target_link_libraries(${name} PRIVATE corvane_build_settings Qt6::Core Qt6::Network Qt6::Gui
    QCoro6::Core)
  if(kind STREQUAL "WIDGETS")
    # The widgets' headers without their definition QT_WIDGETS_LIB: a test that shows no widget
    # may use this header too.
    target_include_directories(${name} SYSTEM PRIVATE
      $<TARGET_PROPERTY:Qt6::Widgets,INTERFACE_INCLUDE_DIRECTORIES>)
  endif()
  target_precompile_headers(${name} PRIVATE ${CORVANE_PCH_${kind}})
endfunction()

# corvane_use_pch(TARGET HOLDER): TARGET compiles with HOLDER's precompiled header.
function(corvane_use_pch target holder)
  set_target_properties(${target} PROPERTIES PRECOMPILE_HEADERS_REUSE_FROM ${holder})
endfunction()

# The targets whose usage requirements TARGET takes (itself among them) in OUT.
function(corvane_usage_closure target out)
  set(queue ${target})
  set(seen)
  while(queue)
    list(POP_FRONT queue item)
    if(NOT TARGET ${item} OR item IN_LIST seen)
      continue()
    endif()
    list(APPEND seen ${item})
    if(item STREQUAL target)
      get_target_property(libs ${item} LINK_LIBRARIES)
    else()
      get_target_property(libs ${item} INTERFACE_LINK_LIBRARIES)
    endif()
    # A generator expression ($<LINK_ONLY:...> among them) passes no definitions on.
    list(FILTER libs EXCLUDE REGEX "^\\$<|-NOTFOUND$")
    list(APPEND queue ${libs})
  endwhile()
  set(${out} ${seen} PARENT_SCOPE)
endfunction()

# The libraries' headers, made with the build's own options.
corvane_pch_target(corvane_pch_core CORE)
corvane_pch_target(corvane_pch_widgets WIDGETS)
