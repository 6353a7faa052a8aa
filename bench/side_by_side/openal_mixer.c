/* The peer of the engine's 3-D mixer in bench/mixer_side_by_side.sh: OpenAL Soft renders VOICES
 * looping mono 48 kHz sources, each on its own point of a circle of 3 m around the listener, into
 * a 48 kHz 5.1 float loopback device, in periods of PERIOD frames for SECONDS of audio, and prints
 * how many times real time the rendering ran, by the processor time it used. With "reverb" every
 * source also feeds one EAX reverb slot (the generic room). Only the rendering calls are timed.
 *
 * usage: openal_mixer VOICES SECONDS PERIOD [reverb] */
#include <AL/al.h>
#include <AL/alc.h>
#include <AL/alext.h>
#include <AL/efx.h>
#include <AL/efx-presets.h>
#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

static double Now(void) {
    struct timespec t;
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return (double)t.tv_sec + (double)t.tv_nsec * 1e-9;
}

int main(int argc, char **argv) {
    if (argc < 4) {
        fprintf(stderr, "usage: openal_mixer VOICES SECONDS PERIOD [reverb]\n");
        return 2;
    }
    const int voices = atoi(argv[1]);
    const double seconds = atof(argv[2]);
    const int period = atoi(argv[3]);
    const int reverb = argc > 4 && strcmp(argv[4], "reverb") == 0;

    LPALCLOOPBACKOPENDEVICESOFT openLoopback =
        (LPALCLOOPBACKOPENDEVICESOFT)alcGetProcAddress(NULL, "alcLoopbackOpenDeviceSOFT");
    LPALCRENDERSAMPLESSOFT render = (LPALCRENDERSAMPLESSOFT)alcGetProcAddress(NULL, "alcRenderSamplesSOFT");
    if (!openLoopback || !render) {
        fprintf(stderr, "no ALC_SOFT_loopback\n");
        return 1;
    }
    ALCdevice *device = openLoopback(NULL);
    const ALCint attributes[] = {ALC_FORMAT_CHANNELS_SOFT, ALC_5POINT1_SOFT, ALC_FORMAT_TYPE_SOFT, ALC_FLOAT_SOFT,
                                 ALC_FREQUENCY, 48000, ALC_MONO_SOURCES, voices + 1, ALC_HRTF_SOFT, ALC_FALSE,
                                 ALC_MAX_AUXILIARY_SENDS, 1, 0};
    ALCcontext *context = device ? alcCreateContext(device, attributes) : NULL;
    if (!context || !alcMakeContextCurrent(context)) {
        fprintf(stderr, "no loopback context\n");
        return 1;
    }

    /* The engine bench's pattern: a 199-sample ramp. */
    short pattern[199];
    for (int i = 0; i < 199; ++i) pattern[i] = (short)(i * 100 - 9900);
    ALuint buffer;
    alGenBuffers(1, &buffer);
    alBufferData(buffer, AL_FORMAT_MONO16, pattern, sizeof(pattern), 48000);

    ALuint slot = 0, effect = 0;
    if (reverb) {
        LPALGENEFFECTS genEffects = (LPALGENEFFECTS)alGetProcAddress("alGenEffects");
        LPALEFFECTI effecti = (LPALEFFECTI)alGetProcAddress("alEffecti");
        LPALEFFECTF effectf = (LPALEFFECTF)alGetProcAddress("alEffectf");
        LPALGENAUXILIARYEFFECTSLOTS genSlots = (LPALGENAUXILIARYEFFECTSLOTS)alGetProcAddress("alGenAuxiliaryEffectSlots");
        LPALAUXILIARYEFFECTSLOTI sloti = (LPALAUXILIARYEFFECTSLOTI)alGetProcAddress("alAuxiliaryEffectSloti");
        if (!genEffects || !effecti || !effectf || !genSlots || !sloti) {
            fprintf(stderr, "no EFX\n");
            return 1;
        }
        const EFXEAXREVERBPROPERTIES generic = EFX_REVERB_PRESET_GENERIC;
        genEffects(1, &effect);
        effecti(effect, AL_EFFECT_TYPE, AL_EFFECT_EAXREVERB);
        effectf(effect, AL_EAXREVERB_DENSITY, generic.flDensity);
        effectf(effect, AL_EAXREVERB_DIFFUSION, generic.flDiffusion);
        effectf(effect, AL_EAXREVERB_GAIN, generic.flGain);
        effectf(effect, AL_EAXREVERB_GAINHF, generic.flGainHF);
        effectf(effect, AL_EAXREVERB_DECAY_TIME, generic.flDecayTime);
        effectf(effect, AL_EAXREVERB_DECAY_HFRATIO, generic.flDecayHFRatio);
        effectf(effect, AL_EAXREVERB_REFLECTIONS_GAIN, generic.flReflectionsGain);
        effectf(effect, AL_EAXREVERB_REFLECTIONS_DELAY, generic.flReflectionsDelay);
        effectf(effect, AL_EAXREVERB_LATE_REVERB_GAIN, generic.flLateReverbGain);
        effectf(effect, AL_EAXREVERB_LATE_REVERB_DELAY, generic.flLateReverbDelay);
        genSlots(1, &slot);
        sloti(slot, AL_EFFECTSLOT_EFFECT, (ALint)effect);
    }

    ALuint *sources = calloc((size_t)voices, sizeof(ALuint));
    alGenSources(voices, sources);
    for (int i = 0; i < voices; ++i) {
        const double a = 6.283185307179586 * i / voices;
        alSourcei(sources[i], AL_BUFFER, (ALint)buffer);
        alSourcei(sources[i], AL_LOOPING, AL_TRUE);
        alSource3f(sources[i], AL_POSITION, (ALfloat)(3.0 * sin(a)), 0.0f, (ALfloat)(-3.0 * cos(a)));
        if (reverb) alSource3i(sources[i], AL_AUXILIARY_SEND_FILTER, (ALint)slot, 0, AL_FILTER_NULL);
        alSourcePlay(sources[i]);
    }
    if (alGetError() != AL_NO_ERROR) {
        fprintf(stderr, "set-up failed\n");
        return 1;
    }

    float *out = malloc(sizeof(float) * 6 * (size_t)period);
    const long periods = (long)(seconds * 48000 / period);
    render(device, out, period); /* warm */
    double start = Now();
    for (long p = 0; p < periods; ++p) render(device, out, period);
    const double elapsed = Now() - start;
    printf("%.1f\n", (double)periods * period / 48000.0 / elapsed);

    alDeleteSources(voices, sources);
    alDeleteBuffers(1, &buffer);
    alcMakeContextCurrent(NULL);
    alcDestroyContext(context);
    alcCloseDevice(device);
    free(out);
    free(sources);
    return 0;
}
