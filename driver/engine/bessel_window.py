# The zeroth-order modified Bessel function of the first kind, by its series: the Kaiser window of
# the table generators (the engine's rate converters, the processing library's converter stages).


def bessel_i0(x):
    total, term, k = 1.0, 1.0, 1
    while term > 1e-17 * total:
        term *= (x / (2 * k)) ** 2
        total += term
        k += 1
    return total
