import QtQuick
import QtTest
import content

Item {
    id: scene
    width: 600
    height: 200

    FreqSpin {
        id: spin
        fontSize: 74
    }

    TestCase {
        name: "FreqSpin"
        when: windowShown

        // Centre of the wheel zone of the digit with the given index, 0 (10^8) to 8 (10^0).
        function zoneCentre(index) {
            // Digits sit three to a group with one separator cell between the groups.
            const cell = index + Math.floor(index / 3)
            return Math.round(spin.fontSize / 5) + (cell + 0.5) * spin.zoneWidth
        }

        function wheel(index, up) {
            mouseWheel(spin, zoneCentre(index), spin.height / 2, 0, up ? 120 : -120)
        }

        function test_zones_data() {
            return [
                { tag: "tens up below the top", start: 999999950, digit: 7, up: true, result: 999999960 },
                { tag: "hundreds up would pass the top", start: 999999950, digit: 6, up: true, result: 999999950 },
                { tag: "units up", start: 7074000, digit: 8, up: true, result: 7074001 },
                { tag: "kHz up", start: 7074000, digit: 5, up: true, result: 7075000 },
                { tag: "MHz down", start: 7074000, digit: 2, up: false, result: 6074000 },
                { tag: "100 MHz up", start: 7074000, digit: 0, up: true, result: 107074000 },
                { tag: "down below zero refused", start: 500, digit: 5, up: false, result: 500 },
                { tag: "units down at zero refused", start: 0, digit: 8, up: false, result: 0 },
                { tag: "units down to zero", start: 1, digit: 8, up: false, result: 0 },
                { tag: "top up refused", start: 999999999, digit: 8, up: true, result: 999999999 }
            ]
        }

        function test_zones(row) {
            spin.value = row.start
            wheel(row.digit, row.up)
            compare(spin.value, row.result)
        }

        function test_oneStepPerEvent() {
            spin.value = 7074000
            mouseWheel(spin, zoneCentre(5), spin.height / 2, 0, 960)
            compare(spin.value, 7075000)
        }

        function test_sidewaysScrollChangesNothing() {
            spin.value = 7074000
            mouseWheel(spin, zoneCentre(5), spin.height / 2, 120, 0)
            compare(spin.value, 7074000)
        }

        function test_separatorsHaveNoDigit() {
            spin.value = 7074000
            const separator = Math.round(spin.fontSize / 5) + 3.5 * spin.zoneWidth
            mouseWheel(spin, separator, spin.height / 2, 0, 120)
            compare(spin.value, 7074000)
        }

        function test_zonesMatchTheDigitsDrawn() {
            // The text is exactly one zone per character wide, so each zone lies over its digit.
            compare(spin.text.length, 11)
            const label = findChild(spin, "digits")
            fuzzyCompare(label.contentWidth, 11 * spin.zoneWidth, 2)
        }

        function test_disabledIgnoresTheWheel() {
            spin.value = 7074000
            spin.enabled = false
            wheel(5, true)
            spin.enabled = true
            compare(spin.value, 7074000)
        }
    }
}
