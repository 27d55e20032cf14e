#pragma once

namespace kolt::syn
{

/** A linear attack-decay-sustain-release envelope that moves exactly as
    juce::ADSR does (same stages, same single-precision steps), with one
    difference: new parameters during a release never cut it. juce::ADSR derives
    its release slope from the sustain level whenever parameters are set, so
    automating any envelope value with sustain at 0 ended a release at once (a
    click). Here a running release goes on from its present level and reaches
    zero over the release time then in force.
*/
class AdsrEnvelope
{
public:
    struct Parameters
    {
        float attack = 0.1f;  ///< seconds
        float decay = 0.1f;   ///< seconds
        float sustain = 1.0f; ///< level, 0 to 1
        float release = 0.1f; ///< seconds
    };

    AdsrEnvelope() noexcept { recalculateRates(); }

    /** Takes new times and sustain level; they act on a sounding note at once. */
    void setParameters (const Parameters& newParameters) noexcept
    {
        parameters = newParameters;
        recalculateRates();
    }

    [[nodiscard]] const Parameters& getParameters() const noexcept { return parameters; }

    /** The rates are per sample: set parameters again after a change of rate. */
    void setSampleRate (double newSampleRate) noexcept { sampleRate = newSampleRate; }
    [[nodiscard]] double getSampleRate() const noexcept { return sampleRate; }

    [[nodiscard]] bool isActive() const noexcept { return state != State::idle; }
    [[nodiscard]] bool isReleasing() const noexcept { return state == State::release; }

    /** Back to idle at level 0. */
    void reset() noexcept
    {
        envelopeVal = 0.0f;
        state = State::idle;
    }

    /** Starts the attack from the present level (a stolen voice does not jump to 0). */
    void noteOn() noexcept
    {
        if (attackRate > 0.0f)
        {
            state = State::attack;
        }
        else if (decayRate > 0.0f)
        {
            envelopeVal = 1.0f;
            state = State::decay;
        }
        else
        {
            envelopeVal = parameters.sustain;
            state = State::sustain;
        }
    }

    /** Starts the release from the present level. */
    void noteOff() noexcept
    {
        if (state == State::idle)
            return;

        if (parameters.release > 0.0f)
        {
            releaseRate = releaseRateFromPresentLevel();
            state = State::release;
        }
        else
        {
            reset();
        }
    }

    /** Advances one sample and returns the level, 0 to 1. */
    [[nodiscard]] float getNextSample() noexcept
    {
        switch (state)
        {
            case State::idle:
                return 0.0f;

            case State::attack:
                envelopeVal += attackRate;
                if (envelopeVal >= 1.0f)
                {
                    envelopeVal = 1.0f;
                    goToNextState();
                }
                break;

            case State::decay:
                envelopeVal -= decayRate;
                if (envelopeVal <= parameters.sustain)
                {
                    envelopeVal = parameters.sustain;
                    goToNextState();
                }
                break;

            case State::sustain:
                envelopeVal = parameters.sustain;
                break;

            case State::release:
                envelopeVal -= releaseRate;
                // Written so that a level that is not a number ends the note too.
                if (! (envelopeVal > 0.0f))
                    goToNextState();
                break;
        }

        return envelopeVal;
    }

    /** getNextSample() for each of a run of samples, the levels into
        `levels`. A held note (sustain) and silence (idle) fill the rest of the
        run at once, which is what the samples would give one at a time. */
    void process (float* levels, int numSamples) noexcept
    {
        for (int i = 0; i < numSamples; ++i)
        {
            if (state == State::sustain || state == State::idle)
            {
                const float level = state == State::sustain ? parameters.sustain : 0.0f;
                if (state == State::sustain)
                    envelopeVal = level;

                for (; i < numSamples; ++i)
                    levels[i] = level;
                return;
            }

            levels[i] = getNextSample();
        }
    }

private:
    enum class State
    {
        idle,
        attack,
        decay,
        sustain,
        release
    };

    [[nodiscard]] float releaseRateFromPresentLevel() const noexcept
    {
        return (float) (envelopeVal / (parameters.release * sampleRate));
    }

    void recalculateRates() noexcept
    {
        const auto getRate = [this] (float distance, float timeInSeconds)
        { return timeInSeconds > 0.0f ? (float) (distance / (timeInSeconds * sampleRate)) : -1.0f; };

        attackRate = getRate (1.0f, parameters.attack);
        decayRate = getRate (1.0f - parameters.sustain, parameters.decay);

        if (state == State::release)
            releaseRate = parameters.release > 0.0f ? releaseRateFromPresentLevel() : -1.0f;
        else
            releaseRate = getRate (parameters.sustain, parameters.release);

        if ((state == State::attack && attackRate <= 0.0f)
            || (state == State::decay && (decayRate <= 0.0f || envelopeVal <= parameters.sustain))
            || (state == State::release && releaseRate <= 0.0f))
        {
            goToNextState();
        }
    }

    void goToNextState() noexcept
    {
        if (state == State::attack)
            state = decayRate > 0.0f ? State::decay : State::sustain;
        else if (state == State::decay)
            state = State::sustain;
        else if (state == State::release)
            reset();
    }

    State state = State::idle;
    Parameters parameters;
    double sampleRate = 44100.0;
    float envelopeVal = 0.0f, attackRate = 0.0f, decayRate = 0.0f, releaseRate = 0.0f;
};

} // namespace kolt::syn
