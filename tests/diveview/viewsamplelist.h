#ifndef VY_TESTS_DIVEVIEW_VIEWSAMPLELIST_H
#define VY_TESTS_DIVEVIEW_VIEWSAMPLELIST_H

#include "diveview/viewsample.h"
#include "syntheticdive.h"

#include <QHash>
#include <QPair>
#include <QVector>

#include <algorithm>

// Samples for the replica and the panel, set one by one or taken from a generated dive, with a
// small gas table.
class ViewSampleList : public ViewSource
{
public:
    int sampleCount() const override { return int(samples.size()); }
    int sampleIndexAtTime(double seconds) const override
    {
        const int count = int(samples.size());
        for (int i = 0; i < count; ++i) {
            if (samples.at(i).time >= seconds)
                return std::max(0, i - 1);
        }
        return std::max(0, count - 1);
    }
    bool sampleAt(int index, ViewSample *sample) const override
    {
        if (index < 0 || index >= samples.size() || missing.contains(index))
            return false;
        *sample = samples.at(index);
        return true;
    }
    int findDiluent(int o2Percent, int hePercent) const override
    {
        return diluents.value(qMakePair(o2Percent, hePercent), -1);
    }

    // Sample i: time t, depth d, made by a PPO2 record unless said otherwise.
    ViewSample &add(double time, double depth, bool ppo2Record = true)
    {
        ViewSample sample;
        sample.time = time;
        sample.depth = depth;
        sample.ppo2Record = ppo2Record;
        samples.append(sample);
        return samples.last();
    }

    // The samples of a generated dive with the values the replica and the panel read.
    static ViewSampleList fromDive(const SyntheticDive &dive)
    {
        ViewSampleList list;
        list.samples.reserve(dive.samples.size());
        for (const SyntheticDive::Sample &s : dive.samples) {
            ViewSample &v = list.add(s.time, s.values[0], s.ppo2);
            const auto value = [&s](int id) { return s.values[SyntheticDive::valueSlot(id)]; };
            v.setpoint = value(101);
            for (int cell = 0; cell < 3; ++cell) {
                v.ppo2[cell] = value(102 + cell);
                v.ppo2[4 + cell] = value(106 + cell);
            }
            for (int b = 0; b < 4; ++b)
                v.battery[b] = value(201 + b);
            v.decoCeiling = value(601);
            v.maxDepth = 45;
            v.ttsMinutes = int(value(601));
            v.gasO2 = 21;
            v.gasHe = 35;
            v.devices = 0x7F;
        }
        list.diluents.insert(qMakePair(21, 35), 0);
        return list;
    }

    QVector<ViewSample> samples;
    QVector<int> missing;
    QHash<QPair<int, int>, int> diluents;
};

#endif // VY_TESTS_DIVEVIEW_VIEWSAMPLELIST_H
