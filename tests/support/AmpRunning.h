#pragma once

#include <ostream>

/** What an amplifier runs: the channel its blocks play, whether it is on,
    and the oversampling exponent that channel's chains run at. Read between
    blocks, never while audio runs. */
struct AmpRunning
{
    int channel;
    bool on;
    int exponent;
    bool operator== (const AmpRunning&) const = default;
};

template <typename Amp> AmpRunning ampRunning (Amp& amp)
{
    const int channel = amp.getRunningChannel();
    int pre = -1;
    int power = -2;
    switch (channel)
    {
    case 0:
        pre = amp.template getPreamp<0>().getActiveExponent();
        power = amp.template getPowerAmp<0>().getActiveExponent();
        break;
    case 1:
        pre = amp.template getPreamp<1>().getActiveExponent();
        power = amp.template getPowerAmp<1>().getActiveExponent();
        break;
    case 2:
        pre = amp.template getPreamp<2>().getActiveExponent();
        power = amp.template getPowerAmp<2>().getActiveExponent();
        break;
    default:
        break;
    }
    return { channel, amp.getFadeState() == Amp::on, pre == power ? pre : -1 };
}

inline std::ostream& operator<< (std::ostream& out, const AmpRunning& r)
{
    return out << "channel " << r.channel << (r.on ? ", on" : ", bypassed") << ", exponent " << r.exponent;
}
