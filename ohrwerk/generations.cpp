// generations: the records of the three library generations, in one order.
#include "generations.h"

#include <new>

#include "gen1996.h"
#include "gen2001.h"
#include "recpump.h"
#include "siginput.h"
#include "vocsel_ovl.h"

namespace {

const SSigDevice kDevicesCurrent[] = {
    {"FileILS", newSigInputFileILS},
    {"FileNIST", newSigInputFileNIST},
    {"AudioFile", newSigInputAudioFile},
};

// The live recorder takes the place of the NIST reader.
const SSigDevice kDevices1996[] = {
    {"FileILS", newSigInputFileILS},
    {"recpump", newSigInputRecpump},
    {"AudioFile", newSigInputAudioFile},
};

template <int N>
constexpr int count(const SSigDevice (&)[N]) {
  return N;
}

CSpeechNonSpeech* makeVocSel2001(unsigned len, double period, FILE* cfg, bool overlap) {
  if (overlap) return new (std::nothrow) CSpeechNonSpeechOverlap(len, period, cfg, gen2001::kVocSelGeneration);
  return new (std::nothrow) gen2001::CSpeechNonSpeech(len, period, cfg);
}

// This generation has no three-class detector: overlap is never asked for.
CSpeechNonSpeech* makeVocSel1996(unsigned len, double period, FILE* cfg, bool) {
  return new (std::nothrow) gen1996::CSpeechNonSpeech(len, period, cfg);
}

}  // namespace

constexpr SLibGeneration kGenCurrent = {
    .Name = "current",
    .Flags = {.Names = kSpeechFlagNames, .FromIndex = flagFromCurrent, .ToIndex = flagToCurrent},
    // 20 bands at 1, 2, .. 20 Bark; ModLoud = bands 1..13 minus 17..19, floored
    // at 0; two values filled by the programs.
    .PreFeature = {.Bands = kPreSpecLen, .FirstBark = 1.0, .DeltaBark = 1.0,
                   .ModLowFirst = 1, .ModLowLast = 13, .ModHighFirst = 17, .ModHighLast = 19,
                   .ModLoudFloor = true, .Further = 2, .VadDetLen = 24},
    .Framer = {.Devices = kDevicesCurrent, .DeviceAnz = count(kDevicesCurrent), .PassOffset = true,
               .NrUnknownDevice = 73, .NrNoMemReader = 75, .NrNoMemRing = 83, .NrNoMemRequest = 92,
               .NrFirstWin = 160, .NrOverflow = 207},
    .VocSel = {.Flags = &kGenCurrent.Flags, .MixtureKeys = true},
    // The label list lives in the lower library, which keeps this form itself.
    .Label = kLabGenCurrent,
    // The current library's look-ahead preprocessor runs the January-2001 generation.
    .Ohrwerk = {.Flags = nullptr, .Form = nullptr, .Framer = nullptr,
                .OverlapKey = false, .ReportSetup = false, .MakeVocSel = nullptr},
};

constexpr SLibGeneration kGen2001 = {
    .Name = "January 2001",
    .Flags = {.Names = kSpeechFlagNames2001, .FromIndex = flagFrom2001, .ToIndex = flagTo2001},
    // The current bands; ModLoud may be negative; nothing after the bands.
    .PreFeature = {.Bands = gen2001::kPreSpecLen, .FirstBark = 1.0, .DeltaBark = 1.0,
                   .ModLowFirst = 1, .ModLowLast = 13, .ModHighFirst = 17, .ModHighLast = 19,
                   .ModLoudFloor = false, .Further = 0, .VadDetLen = gen2001::kVadDetFeatureLen},
    .Framer = kGenCurrent.Framer,
    .VocSel = {.Flags = &kGen2001.Flags, .MixtureKeys = true},
    // XML Sync lines are those holding "Sync time=".
    .Label = {.NameMax = kLabNameMax, .KeyMax = kLabNameMax, .KielOffset = 32, .HasXML = true,
              .SyncMarker = "Sync time=",
              .NrNoLabels = 297, .NrAlign = 303, .NrStartStop = 390, .NrNew = 556},
    .Ohrwerk = {.Flags = &kGen2001.Flags, .Form = &kGen2001.PreFeature, .Framer = &kGen2001.Framer,
                .OverlapKey = true, .ReportSetup = true, .MakeVocSel = makeVocSel2001},
};

constexpr SLibGeneration kGen1996 = {
    .Name = "1996",
    .Flags = {.Names = kSpeechFlagNames1996, .FromIndex = flagFrom1996, .ToIndex = flagTo1996},
    // 25 bands at 1.0, 1.8 .. 20.2 Bark; ModLoud = bands 1..16 minus 21..24, not floored.
    .PreFeature = {.Bands = gen1996::kPreSpecLen, .FirstBark = 1.0, .DeltaBark = 0.8,
                   .ModLowFirst = 1, .ModLowLast = 16, .ModHighFirst = 21, .ModHighLast = 24,
                   .ModLoudFloor = false, .Further = 0, .VadDetLen = gen1996::kVadDetFeatureLen},
    .Framer = {.Devices = kDevices1996, .DeviceAnz = count(kDevices1996), .PassOffset = false,
               .NrUnknownDevice = 64, .NrNoMemReader = 66, .NrNoMemRing = 74, .NrNoMemRequest = 83,
               .NrFirstWin = 151, .NrOverflow = 198},
    .VocSel = {.Flags = &kGen1996.Flags, .MixtureKeys = false},
    .Label = {.NameMax = gen1996::kLabelNameMax, .KeyMax = gen1996::kLabelNameMax, .KielOffset = -120,
              .HasXML = false, .SyncMarker = "Sync",
              .NrNoLabels = 228, .NrAlign = 234, .NrStartStop = 284, .NrNew = 300},
    .Ohrwerk = {.Flags = &kGen1996.Flags, .Form = &kGen1996.PreFeature, .Framer = &kGen1996.Framer,
                .OverlapKey = false, .ReportSetup = false, .MakeVocSel = makeVocSel1996},
};

// The names the components know their generations by.
const SFlagList& kFlagsCurrent = kGenCurrent.Flags;
const SFlagList& kFlags2001 = kGen2001.Flags;
const SFlagList& kFlags1996 = kGen1996.Flags;
const SPreFeatureForm& kPreFeatureForm = kGenCurrent.PreFeature;
const SFramerGeneration& kFramerCurrent = kGenCurrent.Framer;
const SVocSelGeneration& kVocSelGenCurrent = kGenCurrent.VocSel;
const SOhrwerkGeneration& kOhrwerkGen2001 = kGen2001.Ohrwerk;

namespace gen2001 {
const SPreFeatureForm& kPreFeatureForm = kGen2001.PreFeature;
const SVocSelGeneration& kVocSelGeneration = kGen2001.VocSel;
const SLabelGeneration& kLabelGeneration = kGen2001.Label;
}  // namespace gen2001

namespace gen1996 {
const SPreFeatureForm& kPreFeatureForm = kGen1996.PreFeature;
const SVocSelGeneration& kVocSelGeneration = kGen1996.VocSel;
const SFramerGeneration& kFramerGeneration = kGen1996.Framer;
const SLabelGeneration& kLabelGeneration = kGen1996.Label;
const SOhrwerkGeneration& kOhrwerkGeneration = kGen1996.Ohrwerk;
}  // namespace gen1996

// Values of a record of the form.
constexpr unsigned recordLen(const SPreFeatureForm& f) { return kFeatSpec + f.Bands + f.Further; }
static_assert(recordLen(kGenCurrent.PreFeature) == sizeof(sPreFeature) / sizeof(float),
              "the current form must describe sPreFeature");
static_assert(recordLen(kGen2001.PreFeature) == sizeof(gen2001::sPreFeature) / sizeof(float),
              "the January-2001 form must describe gen2001::sPreFeature");
static_assert(recordLen(kGen1996.PreFeature) == sizeof(gen1996::sPreFeature) / sizeof(float),
              "the 1996 form must describe gen1996::sPreFeature");
