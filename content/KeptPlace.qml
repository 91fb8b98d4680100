import QtQuick
import BackendInterface

// Keeps a window where the operator leaves it: restore() puts it at its stored place (or at the
// given one the first time), onto a screen, and from then on every move and resize is stored
// while it shows.
Connections {
    id: kept

    // The window's name in the settings.
    required property string name
    property bool restored: false

    function restore(fallback, minimum, keepAspect) {
        const place = WindowPlaces.restored(name, fallback, minimum || Qt.size(0, 0), keepAspect === true)
        target.x = place.x
        target.y = place.y
        target.width = place.width
        target.height = place.height
        restored = true
    }

    function keep() {
        if (restored && target.visible && target.width > 0 && target.height > 0)
            WindowPlaces.keep(name, Qt.rect(target.x, target.y, target.width, target.height))
    }

    function onXChanged() {
        keep()
    }
    function onYChanged() {
        keep()
    }
    function onWidthChanged() {
        keep()
    }
    function onHeightChanged() {
        keep()
    }
}
