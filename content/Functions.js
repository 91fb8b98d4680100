.pragma library

// Three digits with leading zeros.
function threeDigits(n) {
    return ("00" + n).slice(-3)
}

// 7074000 -> "007.074.000": millions, thousands and units, three digits each.
function freqText(v) {
    const value = Math.max(0, Math.floor(v))
    const millions = Math.floor(value / 1000000) % 1000
    const thousands = Math.floor(value / 1000) % 1000
    const units = value % 1000
    return threeDigits(millions) + "." + threeDigits(thousands) + "." + threeDigits(units)
}

// The next multiple of s above c; c itself when there is no usable step.
function freqInc(c, s) {
    if (!(s > 0))
        return c
    return c + s - (c % s)
}

// The next multiple of s below c, never below 0; c itself when there is no usable step.
function freqDec(c, s) {
    if (!(s > 0))
        return c
    const rest = c % s
    if (rest > 0)
        return c - rest
    const lower = c - s
    return lower > 0 ? lower : 0
}

// The frequency an operator types, in hertz: a number with a decimal point below 1000 is in
// megahertz ("14.074"), any other number in kilohertz ("14074", "14074.5"); a comma counts as a
// decimal point. -1 for a text that is no frequency of the displays (above 0, at most 999999999).
function typedFrequency(text) {
    const typed = String(text).replace(",", ".")
    if (!/^(\d+\.?\d*|\.\d+)$/.test(typed))
        return -1
    const hertz = Math.round(parseFloat(typed) * (typedInMegahertz(typed) ? 1000000 : 1000))
    return hertz > 0 && hertz <= 999999999 ? hertz : -1
}

// Whether a typed frequency is read in megahertz (else in kilohertz).
function typedInMegahertz(text) {
    const typed = String(text).replace(",", ".")
    const point = typed.indexOf(".")
    return point >= 0 && parseFloat(typed.substring(0, point) || "0") < 1000
}

// The amateur bands of the panel's band buttons, lowest first (RadioInterface.Band160 = 0 to
// Band70 = 11), with their edges in hertz as wide as any region allocates them.
const bandEdges = [
    [1800000, 2000000], [3500000, 4000000], [7000000, 7300000], [10100000, 10150000],
    [14000000, 14350000], [18068000, 18168000], [21000000, 21450000], [24890000, 24990000],
    [28000000, 29700000], [50000000, 54000000], [144000000, 148000000], [420000000, 450000000]
]

// The band of the buttons a frequency lies in, -1 when it lies in none.
function bandOf(hertz) {
    for (let band = 0; band < bandEdges.length; ++band) {
        if (hertz >= bandEdges[band][0] && hertz <= bandEdges[band][1])
            return band
    }
    return -1
}

// The band next to the band shown (up for direction 1, down for -1). Outside every band, the
// nearest band above or below the frequency; -1 when there is none that way.
function nextBand(band, hertz, direction) {
    if (band >= 0 && band < bandEdges.length) {
        const next = band + direction
        return next >= 0 && next < bandEdges.length ? next : -1
    }
    if (direction > 0) {
        for (let b = 0; b < bandEdges.length; ++b) {
            if (bandEdges[b][0] > hertz)
                return b
        }
        return -1
    }
    for (let b = bandEdges.length - 1; b >= 0; --b) {
        if (bandEdges[b][1] < hertz)
            return b
    }
    return -1
}

// Ten steps up from a frequency: to the next multiple of the step, then nine steps more; never
// above 999999999.
function tenStepsUp(c, s) {
    if (!(s > 0))
        return c
    return Math.min(freqInc(c, s) + 9 * s, 999999999)
}

// Ten steps down, never below 0.
function tenStepsDown(c, s) {
    if (!(s > 0))
        return c
    return Math.max(freqDec(c, s) - 9 * s, 0)
}
