#pragma once

// Finding a session's sample by index or by time, for the views that follow a cursor. Works on
// any indexable list of sample pointers (raw or owning) whose entries have an `m_time` in
// seconds; null entries are skipped. Times need not rise from one sample to the next, so the
// search is a scan from the start: the sample shown at a time is the one before the first sample
// at or after that time.
namespace SampleLookup {

template<typename List>
auto sampleAt(const List &samples, int index) -> decltype(&*samples[0])
{
    if (index < 0 || index >= int(samples.size()))
        return nullptr;
    return samples[index] ? &*samples[index] : nullptr;
}

// The index of the sample before the first one whose time is at or after `seconds`: the first
// sample when that is already the first one, the last sample when every sample is earlier; 0
// when the list holds no sample.
template<typename List>
int indexAtTime(const List &samples, double seconds)
{
    int previous = -1;
    const int count = int(samples.size());
    for (int i = 0; i < count; ++i) {
        if (!samples[i])
            continue;
        if (samples[i]->m_time >= seconds)
            return previous >= 0 ? previous : i;
        previous = i;
    }
    return previous >= 0 ? previous : 0;
}

// The sample at indexAtTime; null when the list holds no sample.
template<typename List>
auto sampleAtTime(const List &samples, double seconds) -> decltype(&*samples[0])
{
    return sampleAt(samples, indexAtTime(samples, seconds));
}

} // namespace SampleLookup
