import QtQuick
import QtTest
import "qrc:/qt/qml/content/Functions.js" as Functions

TestCase {
    name: "Functions"

    function test_freqText_data() {
        return [
            { tag: "40 m FT8", value: 7074000, text: "007.074.000" },
            { tag: "zero", value: 0, text: "000.000.000" },
            { tag: "units only", value: 5, text: "000.000.005" },
            { tag: "largest", value: 999999999, text: "999.999.999" },
            { tag: "70 cm", value: 432100050, text: "432.100.050" }
        ]
    }

    function test_freqText(row) {
        compare(Functions.freqText(row.value), row.text)
    }

    function test_freqInc_data() {
        return [
            { tag: "to next kHz", c: 7074123, s: 1000, result: 7075000 },
            { tag: "from a multiple", c: 7074000, s: 1000, result: 7075000 },
            { tag: "9 kHz raster", c: 999000, s: 9000, result: 1008000 },
            { tag: "1 Hz", c: 14074000, s: 1, result: 14074001 },
            { tag: "no step", c: 7074000, s: 0, result: 7074000 }
        ]
    }

    function test_freqInc(row) {
        compare(Functions.freqInc(row.c, row.s), row.result)
    }

    function test_freqDec_data() {
        return [
            { tag: "from a multiple", c: 7074000, s: 1000, result: 7073000 },
            { tag: "to the multiple below", c: 7074123, s: 1000, result: 7074000 },
            { tag: "step 0 keeps", c: 7074123, s: 0, result: 7074123 },
            { tag: "not a number keeps", c: 7074123, s: NaN, result: 7074123 },
            { tag: "never below zero", c: 500, s: 500, result: 0 },
            { tag: "one step to zero", c: 1000, s: 1000, result: 0 },
            { tag: "zero stays", c: 0, s: 100, result: 0 }
        ]
    }

    function test_freqDec(row) {
        compare(Functions.freqDec(row.c, row.s), row.result)
    }
}
