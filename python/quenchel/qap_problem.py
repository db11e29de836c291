"""A quadratic assignment problem written in Python, as an example of a
problem of your own (and the measure of what Python costs per proposal).

The instance is a QAPLIB file: n, then the n x n matrices A and B. A state
is a permutation p (a list); its cost is the sum over k, l of
A[k][l] * B[p[k]][p[l]]. The move swaps two positions; its cost difference
is computed in O(n).
"""

from . import rand_int


class QAPProblem:
    """The QAP of a QAPLIB file, its moves drawn from the library's generator."""

    def __init__(self, filename=None):
        self.n = 0
        self.a = []
        self.b = []
        self.pending = None
        if filename is not None:
            self.read_data(filename)

    def read_data(self, filename):
        with open(filename, encoding="ascii") as data:
            numbers = [int(word) for word in data.read().split()]
        n = numbers[0]
        if n < 1 or len(numbers) < 1 + 2 * n * n:
            return False
        self.n = n
        self.a = [numbers[1 + k * n:1 + (k + 1) * n] for k in range(n)]
        self.b = [numbers[1 + n * n + k * n:1 + n * n + (k + 1) * n] for k in range(n)]
        return True

    def initial_solution(self):
        return list(range(self.n))

    def cost(self, p):
        a, b = self.a, self.b
        return sum(a[k][l] * b[p[k]][p[l]] for k in range(self.n) for l in range(self.n))

    def propose(self, p):
        n = self.n
        r = rand_int(n)
        s = rand_int(n - 1)
        if s >= r:
            s += 1
        self.pending = (r, s)
        a, b = self.a, self.b
        pr, ps = p[r], p[s]
        ar, as_, br, bs = a[r], a[s], b[pr], b[ps]
        # The terms of rows and columns r and s before and after the swap.
        delta = (ar[r] - as_[s]) * (b[ps][ps] - b[pr][pr]) + \
                (ar[s] - as_[r]) * (b[ps][pr] - b[pr][ps])
        for k in range(n):
            if k == r or k == s:
                continue
            pk = p[k]
            ak, bk = a[k], b[pk]
            delta += (ak[r] - ak[s]) * (bk[ps] - bk[pr]) + (ar[k] - as_[k]) * (bs[pk] - br[pk])
        return delta

    def accept(self, p):
        r, s = self.pending
        p[r], p[s] = p[s], p[r]
        self.pending = None

    def reject(self, p):
        self.pending = None

    def copy(self, p):
        return list(p)

    def neighbourhood_size(self):
        return self.n * (self.n - 1) / 2
