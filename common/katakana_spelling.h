#pragma once

#include <QStringView>

namespace common {

// How much likelier `run`, a run of half-width katakana and their punctuation (U+FF61 to
// U+FF9F, nothing else), is as a katakana word than as the bytes of an EUC-JP word read
// as Shift-JIS, which make such runs: the log of the ratio of the two likelihoods, in
// half nats, summed over each pair of neighbouring characters, the start and the end of
// the run counted as neighbours. Above 0 where a katakana word is the likelier, below 0
// where EUC bytes are.
int KatakanaWordEvidence(QStringView run);

} // namespace common
