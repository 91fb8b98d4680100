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
