import QtQuick
import QtTest
import content

Item {
    width: 400
    height: 100

    SeparatedBar {
        id: bar
        width: 360
        height: 10
    }

    TestCase {
        name: "SeparatedBar"
        when: windowShown

        function test_fill_data() {
            return [
                { tag: "nothing", value: 0, share: 0 },
                { tag: "5 is a quarter", value: 5, share: 0.25 },
                { tag: "10 is half", value: 10, share: 0.5 },
                { tag: "55 is three quarters", value: 55, share: 0.75 },
                { tag: "100 is full", value: 100, share: 1 },
                { tag: "above 100 stays full", value: 130, share: 1 },
                { tag: "below 0 stays empty", value: -3, share: 0 }
            ]
        }

        function test_fill(row) {
            bar.value = row.value
            fuzzyCompare(findChild(bar, "fill").width, bar.width * row.share, 0.001)
        }
    }
}
