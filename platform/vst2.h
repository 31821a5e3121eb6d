// VST 2 binary interface: records, opcodes, flags and constants as published,
// used by the plug-in side (the effect the host talks to) and the host side
// (mvhost, hosted plug-ins). Layouts are checked below for 32- and 64-bit.
#pragma once

#include <cstddef>
#include <cstdint>

// Calling convention of every function crossing the interface: cdecl on
// 32-bit Windows, the platform's only C convention everywhere else.
#if defined(_WIN32) && !defined(_WIN64)
#define VSTCALLBACK __cdecl
#else
#define VSTCALLBACK
#endif

using VstInt16 = std::int16_t;
using VstInt32 = std::int32_t;
using VstInt64 = std::int64_t;
using VstIntPtr = std::intptr_t;  // pointer-sized, also 64-bit on Win64

// Declared ahead so the callback types below can take an AEffect* before the record itself is
// defined.
struct AEffect;

extern "C" {
using audioMasterCallback = VstIntPtr(VSTCALLBACK*)(AEffect* effect, VstInt32 opcode, VstInt32 index,
                                                    VstIntPtr value, void* ptr, float opt);
using AEffectDispatcherProc = VstIntPtr(VSTCALLBACK*)(AEffect* effect, VstInt32 opcode, VstInt32 index,
                                                      VstIntPtr value, void* ptr, float opt);
using AEffectProcessProc = void(VSTCALLBACK*)(AEffect* effect, float** inputs, float** outputs,
                                              VstInt32 sampleFrames);
using AEffectProcessDoubleProc = void(VSTCALLBACK*)(AEffect* effect, double** inputs, double** outputs,
                                                    VstInt32 sampleFrames);
using AEffectSetParameterProc = void(VSTCALLBACK*)(AEffect* effect, VstInt32 index, float parameter);
using AEffectGetParameterProc = float(VSTCALLBACK*)(AEffect* effect, VstInt32 index);
// Entry point of a plug-in library ("VSTPluginMain", legacy "main").
using VstPluginMainProc = AEffect*(VSTCALLBACK*)(audioMasterCallback host);
}

// Builds a four-character code: 'VstP' -> 0x56737450.
constexpr VstInt32 vst_fourcc(char a, char b, char c, char d) {
  // Each character goes through unsigned char first, so a byte at or above 0x80 cannot sign-extend
  // into the higher bytes. The shifts are done in uint32_t, which keeps 'V' << 24 out of signed
  // arithmetic. The first character lands in the top byte: 'V' is 0x56, so the result starts with
  // 0x56.
  return static_cast<VstInt32>((static_cast<std::uint32_t>(static_cast<unsigned char>(a)) << 24) |
                               (static_cast<std::uint32_t>(static_cast<unsigned char>(b)) << 16) |
                               (static_cast<std::uint32_t>(static_cast<unsigned char>(c)) << 8) |
                               static_cast<std::uint32_t>(static_cast<unsigned char>(d)));
}

// The value a host compares with AEffect::magic before it uses the rest of the record returned by
// the entry point.
inline constexpr VstInt32 kEffectMagic = vst_fourcc('V', 's', 't', 'P');  // 0x56737450
// Interface version as major * 1000 + minor * 100, so 2400 reads as 2.4. It is the usual answer to
// effGetVstVersion and audioMasterVersion.
inline constexpr VstInt32 kVstVersion = 2400;
// What plug-ins answer to effIdentify.
inline constexpr VstInt32 kVstIdentifyAnswer = vst_fourcc('N', 'v', 'E', 'f');

// ---- AEffect ----------------------------------------------------------------

struct AEffect {
  // Must equal kEffectMagic.
  VstInt32 magic;
  // Every AEffectOpcodes request goes through here. What index, value, ptr and opt mean depends on
  // the opcode.
  AEffectDispatcherProc dispatcher;
  AEffectProcessProc process;  // deprecated accumulating call; keep a valid function here
  // Takes a parameter index below numParams and a value in the normalised 0..1 range.
  AEffectSetParameterProc setParameter;
  AEffectGetParameterProc getParameter;
  // Counts that bound the indexes the host may pass for effSetProgram and the parameter calls.
  VstInt32 numPrograms;
  VstInt32 numParams;
  // Channel counts: the inputs and outputs arrays handed to the process calls hold this many
  // buffer pointers.
  VstInt32 numInputs;
  VstInt32 numOutputs;
  // Bits from VstAEffectFlags.
  VstInt32 flags;
  VstIntPtr resvd1;  // the host's
  VstIntPtr resvd2;  // the host's
  // Latency in samples that the plug-in reports. After a change it announces the new value with
  // audioMasterIOChanged.
  VstInt32 initialDelay;
  VstInt32 realQualities;
  VstInt32 offQualities;
  float ioRatio;
  void* object;  // the plug-in's
  void* user;    // claimed by both sides in the wild: rely on it on neither
  // Identifies the plug-in to the host. It is usually built with vst_fourcc, and it is the number
  // stored as pluginUniqueID in program and bank files.
  VstInt32 uniqueID;
  // The plug-in's own version, not kVstVersion.
  VstInt32 version;
  // Overwrites outputs rather than adding to them. It is meaningful when effFlagsCanReplacing is
  // set.
  AEffectProcessProc processReplacing;
  // Used after effSetProcessPrecision has chosen kVstProcessPrecision64, and only when
  // effFlagsCanDoubleReplacing is set.
  AEffectProcessDoubleProc processDoubleReplacing;
  // Padding that brings the record to 144 bytes on 32-bit and 192 on 64-bit, as the layout checks
  // below require.
  char future[56];
};

// Bit values for AEffect::flags. Bits 6 and 7 have no name here.
enum VstAEffectFlags : VstInt32 {
  // Set when the plug-in answers effEditGetRect and effEditOpen.
  effFlagsHasEditor = 1 << 0,
  effFlagsHasClip = 1 << 1,
  effFlagsHasVu = 1 << 2,
  effFlagsCanMono = 1 << 3,
  effFlagsCanReplacing = 1 << 4,
  // State travels as one opaque block through effGetChunk and effSetChunk instead of as parameter
  // values. Files then use chunkPresetMagic and chunkBankMagic.
  effFlagsProgramChunks = 1 << 5,
  effFlagsIsSynth = 1 << 8,
  effFlagsNoSoundInStop = 1 << 9,
  effFlagsExtIsAsync = 1 << 10,
  effFlagsExtHasBuffer = 1 << 11,
  // Pairs with processDoubleReplacing.
  effFlagsCanDoubleReplacing = 1 << 12,
};

// ---- Dispatcher opcodes (host -> plug-in) -----------------------------------

enum AEffectOpcodes : VstInt32 {
  // The first dispatcher call after the entry point has returned the AEffect.
  effOpen = 0,
  effClose = 1,
  effSetProgram = 2,
  effGetProgram = 3,
  effSetProgramName = 4,
  effGetProgramName = 5,
  effGetParamLabel = 6,
  // The plug-in writes text into ptr. Hosts hand over kVstSafeStringBuffer bytes because plug-ins
  // exceed the nominal lengths.
  effGetParamDisplay = 7,
  effGetParamName = 8,
  effGetVu = 9,
  // The new rate arrives in opt as a float, not in value.
  effSetSampleRate = 10,
  effSetBlockSize = 11,
  // A value of 1 resumes processing and 0 suspends it. Sample rate and block size are set while
  // suspended.
  effMainsChanged = 12,
  // ptr is an ERect**. The plug-in stores a pointer to its own rectangle there, so the host does
  // not own that memory.
  effEditGetRect = 13,
  effEditOpen = 14,
  effEditClose = 15,
  effEditDraw = 16,
  effEditMouse = 17,
  effEditKey = 18,
  effEditIdle = 19,
  effEditTop = 20,
  effEditSleep = 21,
  // Answered with kVstIdentifyAnswer.
  effIdentify = 22,
  // An index of 1 asks for the current program and 0 for the whole bank. The plug-in stores a
  // pointer to its data in ptr (a void**) and returns the size in bytes.
  effGetChunk = 23,
  // value holds the byte size and ptr the data, with index as for effGetChunk.
  effSetChunk = 24,
  // ptr is a VstEvents* whose deltaFrames are relative to the next processing block.
  effProcessEvents = 25,
  effCanBeAutomated = 26,
  effString2Parameter = 27,
  effGetNumProgramCategories = 28,
  effGetProgramNameIndexed = 29,
  effCopyProgram = 30,
  effConnectInput = 31,
  effConnectOutput = 32,
  effGetInputProperties = 33,
  effGetOutputProperties = 34,
  // Returns a VstPlugCategory.
  effGetPlugCategory = 35,
  effGetCurrentPosition = 36,
  effGetDestinationBuffer = 37,
  effOfflineNotify = 38,
  effOfflinePrepare = 39,
  effOfflineRun = 40,
  effProcessVarIo = 41,
  effSetSpeakerArrangement = 42,
  effSetBlockSizeAndSampleRate = 43,
  effSetBypass = 44,
  effGetEffectName = 45,
  effGetErrorText = 46,
  effGetVendorString = 47,
  effGetProductString = 48,
  effGetVendorVersion = 49,
  effVendorSpecific = 50,
  // ptr is one of the vst_plug_can_do texts. The answer is 1, 0 or -1 as described there.
  effCanDo = 51,
  effGetTailSize = 52,
  effIdle = 53,
  effGetIcon = 54,
  effSetViewPosition = 55,
  effGetParameterProperties = 56,
  effKeysRequired = 57,
  // Returns the interface version the plug-in was built for, for example 2400.
  effGetVstVersion = 58,
  effEditKeyDown = 59,
  effEditKeyUp = 60,
  effSetEditKnobMode = 61,
  effGetMidiProgramName = 62,
  effGetCurrentMidiProgram = 63,
  effGetMidiProgramCategory = 64,
  effHasMidiProgramsChanged = 65,
  effGetMidiKeyName = 66,
  effBeginSetProgram = 67,
  effEndSetProgram = 68,
  effGetSpeakerArrangement = 69,
  // For a kPlugCategShell library: ptr receives a name and the return value is that sub-plug-in's
  // uniqueID. A return of 0 ends the list.
  effShellGetNextPlugin = 70,
  effStartProcess = 71,
  effStopProcess = 72,
  effSetTotalSampleToProcess = 73,
  effSetPanLaw = 74,
  effBeginLoadBank = 75,
  effBeginLoadProgram = 76,
  // value is a VstProcessPrecision.
  effSetProcessPrecision = 77,
  effGetNumMidiInputChannels = 78,
  effGetNumMidiOutputChannels = 79,
};

// ---- Host callback opcodes (plug-in -> host) --------------------------------

enum AudioMasterOpcodes : VstInt32 {
  // Plug-in to host: the parameter at index now has the value in opt. It is bracketed by
  // audioMasterBeginEdit and audioMasterEndEdit when a user drags a control.
  audioMasterAutomate = 0,
  audioMasterVersion = 1,
  // While a shell library is loading, the host answers with the uniqueID of the sub-plug-in it
  // wants.
  audioMasterCurrentId = 2,
  audioMasterIdle = 3,
  audioMasterPinConnected = 4,  // answers 0 for "connected"
  // 5 is unused
  audioMasterWantMidi = 6,
  // value carries the VstTimeInfoFlags the plug-in needs. The answer is a VstTimeInfo* cast to
  // VstIntPtr, or 0 when there is no time information.
  audioMasterGetTime = 7,
  // ptr is a VstEvents* sent from the plug-in to the host.
  audioMasterProcessEvents = 8,
  audioMasterSetTime = 9,
  audioMasterTempoAt = 10,
  audioMasterGetNumAutomatableParameters = 11,
  audioMasterGetParameterQuantization = 12,
  // Sent after the plug-in has changed numInputs, numOutputs or initialDelay.
  audioMasterIOChanged = 13,
  audioMasterNeedIdle = 14,
  // index carries the new width and value the new height.
  audioMasterSizeWindow = 15,
  audioMasterGetSampleRate = 16,
  audioMasterGetBlockSize = 17,
  audioMasterGetInputLatency = 18,
  audioMasterGetOutputLatency = 19,
  audioMasterGetPreviousPlug = 20,
  audioMasterGetNextPlug = 21,
  audioMasterWillReplaceOrAccumulate = 22,
  // Returns a VstProcessLevels value.
  audioMasterGetCurrentProcessLevel = 23,
  // Returns a VstAutomationStates value.
  audioMasterGetAutomationState = 24,
  audioMasterOfflineStart = 25,
  audioMasterOfflineRead = 26,
  audioMasterOfflineWrite = 27,
  audioMasterOfflineGetCurrentPass = 28,
  audioMasterOfflineGetCurrentMetaPass = 29,
  audioMasterSetOutputSampleRate = 30,
  audioMasterGetOutputSpeakerArrangement = 31,
  audioMasterGetVendorString = 32,
  audioMasterGetProductString = 33,
  audioMasterGetVendorVersion = 34,
  audioMasterVendorSpecific = 35,
  audioMasterSetIcon = 36,
  // ptr is one of the vst_host_can_do texts.
  audioMasterCanDo = 37,
  audioMasterGetLanguage = 38,
  audioMasterOpenWindow = 39,
  audioMasterCloseWindow = 40,
  audioMasterGetDirectory = 41,
  audioMasterUpdateDisplay = 42,
  audioMasterBeginEdit = 43,
  audioMasterEndEdit = 44,
  audioMasterOpenFileSelector = 45,
  audioMasterCloseFileSelector = 46,
  audioMasterEditFile = 47,
  audioMasterGetChunkFile = 48,
  audioMasterGetInputSpeakerArrangement = 49,
};

// ---- String lengths (nominal; plug-ins overrun them, hosts pass 256 bytes) ---

enum VstStringConstants : VstInt32 {
  kVstMaxProgNameLen = 24,
  // The limit for parameter label, display and name text. Eight characters is commonly exceeded,
  // which is why kVstSafeStringBuffer exists.
  kVstMaxParamStrLen = 8,
  kVstMaxVendorStrLen = 64,
  kVstMaxProductStrLen = 64,
  kVstMaxEffectNameLen = 32,
  kVstMaxNameLen = 64,
  kVstMaxLabelLen = 64,
  kVstMaxShortLabelLen = 8,
  kVstMaxCategLabelLen = 24,
  kVstMaxFileNameLen = 100,
};

// Size of every text buffer a careful host hands to a plug-in.
inline constexpr std::size_t kVstSafeStringBuffer = 256;

// ---- Events -------------------------------------------------------------------

enum VstEventTypes : VstInt32 {
  // A VstEvent with this type is read as a VstMidiEvent. The receiver picks the record by type.
  kVstMidiType = 1,
  kVstAudioType = 2,      // deprecated
  kVstVideoType = 3,      // deprecated
  kVstParameterType = 4,  // deprecated
  kVstTriggerType = 5,    // deprecated
  // A VstEvent with this type is read as a VstMidiSysexEvent.
  kVstSysExType = 6,
};

enum VstMidiEventFlags : VstInt32 {
  // For VstMidiEvent::flags: the event was played live rather than read from a sequence.
  kVstMidiEventIsRealtime = 1,
};

// The common 32-byte header shared by every event record. Because type comes first at the same
// place in all of them, a receiver can read it before casting.
struct VstEvent {
  VstInt32 type;
  VstInt32 byteSize;  // senders write the size of the whole record (32 for MIDI)
  // Offset in samples from the start of the block in which the event is delivered.
  VstInt32 deltaFrames;
  VstInt32 flags;
  // Filler that makes the record 32 bytes on both widths.
  char data[16];
};

struct VstMidiEvent {
  VstInt32 type;  // kVstMidiType
  VstInt32 byteSize;
  VstInt32 deltaFrames;
  VstInt32 flags;
  // Both are in samples, and 0 when unknown.
  VstInt32 noteLength;
  VstInt32 noteOffset;
  // The status byte and up to two data bytes. The fourth byte is unused.
  char midiData[4];
  // Detune in cents, for notes.
  char detune;
  char noteOffVelocity;
  char reserved1;
  char reserved2;
};

struct VstMidiSysexEvent {
  VstInt32 type;  // kVstSysExType
  VstInt32 byteSize;
  VstInt32 deltaFrames;
  VstInt32 flags;
  // Length of the data sysexDump points to.
  VstInt32 dumpBytes;
  VstIntPtr resvd1;
  // Memory owned by the sender, to be read during the call that delivers the event.
  char* sysexDump;
  VstIntPtr resvd2;
};

// A block of events; the sender allocates numEvents pointers (the declared two
// only fix the layout of the start).
struct VstEvents {
  // How many of the events pointers are valid.
  VstInt32 numEvents;
  VstIntPtr reserved;
  // A sender with n events allocates the header plus n pointers. For 5 events that is 16 + 5 * 8 =
  // 56 bytes on 64-bit and 8 + 5 * 4 = 28 on 32-bit.
  VstEvent* events[2];
};

// ---- Time info ------------------------------------------------------------------

enum VstTimeInfoFlags : VstInt32 {
  // Set when the play state or position has changed since the previous query.
  kVstTransportChanged = 1,
  kVstTransportPlaying = 1 << 1,
  kVstTransportCycleActive = 1 << 2,
  kVstTransportRecording = 1 << 3,
  kVstAutomationWriting = 1 << 6,
  kVstAutomationReading = 1 << 7,
  // Each "Valid" bit says whether the matching VstTimeInfo field holds data. For example, tempo is
  // meaningful only with kVstTempoValid.
  kVstNanosValid = 1 << 8,
  kVstPpqPosValid = 1 << 9,
  kVstTempoValid = 1 << 10,
  kVstBarsValid = 1 << 11,
  kVstCyclePosValid = 1 << 12,
  kVstTimeSigValid = 1 << 13,
  kVstSmpteValid = 1 << 14,
  kVstClockValid = 1 << 15,
};

enum VstSmpteFrameRate : VstInt32 {
  kVstSmpte24fps = 0,
  kVstSmpte25fps = 1,
  kVstSmpte2997fps = 2,
  kVstSmpte30fps = 3,
  kVstSmpte2997dfps = 4,
  kVstSmpte30dfps = 5,
  kVstSmpteFilm16mm = 6,
  kVstSmpteFilm35mm = 7,
  kVstSmpte239fps = 10,
  kVstSmpte249fps = 11,
  kVstSmpte599fps = 12,
  kVstSmpte60fps = 13,
};

// Only doubles and 32-bit integers, so the layout is 88 bytes on both widths.
struct VstTimeInfo {
  double samplePos;  // always valid
  double sampleRate;  // always valid
  double nanoSeconds;
  // Musical position in quarter notes. It is valid with kVstPpqPosValid.
  double ppqPos;
  // Beats per minute, valid with kVstTempoValid.
  double tempo;
  double barStartPos;
  double cycleStartPos;
  double cycleEndPos;
  VstInt32 timeSigNumerator;
  VstInt32 timeSigDenominator;
  VstInt32 smpteOffset;
  // A VstSmpteFrameRate value.
  VstInt32 smpteFrameRate;
  VstInt32 samplesToNextClock;
  // VstTimeInfoFlags bits, saying which fields above hold data.
  VstInt32 flags;
};

// ---- Pins, speakers -------------------------------------------------------------

enum VstPinPropertiesFlags : VstInt32 {
  kVstPinIsActive = 1,
  // Marks the first pin of a stereo pair; the next pin is its partner.
  kVstPinIsStereo = 1 << 1,
  // Says that arrangementType is meaningful.
  kVstPinUseSpeaker = 1 << 2,
};

// Filled by the plug-in for effGetInputProperties or effGetOutputProperties, with the pin number
// in index.
struct VstPinProperties {
  char label[kVstMaxLabelLen];
  VstInt32 flags;
  // A VstSpeakerArrangementType value.
  VstInt32 arrangementType;
  char shortLabel[kVstMaxShortLabelLen];
  char future[48];
};

// Arrangements count up from 0. The two negative values fall outside kNumSpeakerArr, which counts
// only the real arrangements.
enum VstSpeakerArrangementType : VstInt32 {
  kSpeakerArrUserDefined = -2,
  kSpeakerArrEmpty = -1,
  kSpeakerArrMono = 0,
  kSpeakerArrStereo,
  kSpeakerArrStereoSurround,
  kSpeakerArrStereoCenter,
  kSpeakerArrStereoSide,
  kSpeakerArrStereoCLfe,
  kSpeakerArr30Cine,
  kSpeakerArr30Music,
  kSpeakerArr31Cine,
  kSpeakerArr31Music,
  kSpeakerArr40Cine,
  kSpeakerArr40Music,
  kSpeakerArr41Cine,
  kSpeakerArr41Music,
  kSpeakerArr50,
  kSpeakerArr51,
  kSpeakerArr60Cine,
  kSpeakerArr60Music,
  kSpeakerArr61Cine,
  kSpeakerArr61Music,
  kSpeakerArr70Cine,
  kSpeakerArr70Music,
  kSpeakerArr71Cine,
  kSpeakerArr71Music,
  kSpeakerArr80Cine,
  kSpeakerArr80Music,
  kSpeakerArr81Cine,
  kSpeakerArr81Music,
  kSpeakerArr102,
  kNumSpeakerArr,
};

enum VstSpeakerType : VstInt32 {
  // Lies outside the counted range so it cannot collide with a real speaker.
  kSpeakerUndefined = 0x7FFFFFFF,
  kSpeakerM = 0,
  kSpeakerL,
  kSpeakerR,
  kSpeakerC,
  kSpeakerLfe,
  kSpeakerLs,
  kSpeakerRs,
  kSpeakerLc,
  kSpeakerRc,
  kSpeakerS,
  // Alias: the same value as kSpeakerS.
  kSpeakerCs = kSpeakerS,
  kSpeakerSl,
  kSpeakerSr,
  kSpeakerTm,
  kSpeakerTfl,
  kSpeakerTfc,
  kSpeakerTfr,
  kSpeakerTrl,
  kSpeakerTrc,
  kSpeakerTrr,
  kSpeakerLfe2,
};

// 16 bytes of floats, 64 of name, 4 of type and 28 of padding make 112.
struct VstSpeakerProperties {
  float azimuth;
  float elevation;
  float radius;
  float reserved;
  char name[kVstMaxNameLen];
  VstInt32 type;
  char future[28];
};

// Declared with eight speakers; really as many as numChannels.
struct VstSpeakerArrangement {
  VstInt32 type;
  VstInt32 numChannels;
  // A caller with n channels allocates 8 + n * 112 bytes. The declared eight give the 904 checked
  // below.
  VstSpeakerProperties speakers[8];
};

// ---- Editor -------------------------------------------------------------------------

struct ERect {
  // The order is top, left, bottom, right: width is right - left and height is bottom - top.
  VstInt16 top;
  VstInt16 left;
  VstInt16 bottom;
  VstInt16 right;
};

// Values for VstKeyCode::virt. VKEY_BACK starts at 1 and each following key counts up by one.
enum VstVirtualKey : unsigned char {
  VKEY_NONE = 0,
  VKEY_BACK = 1,
  VKEY_TAB,
  VKEY_CLEAR,
  VKEY_RETURN,
  VKEY_PAUSE,
  VKEY_ESCAPE,
  VKEY_SPACE,
  VKEY_NEXT,
  VKEY_END,
  VKEY_HOME,
  VKEY_LEFT,
  VKEY_UP,
  VKEY_RIGHT,
  VKEY_DOWN,
  VKEY_PAGEUP,
  VKEY_PAGEDOWN,
  VKEY_SELECT,
  VKEY_PRINT,
  VKEY_ENTER,
  VKEY_SNAPSHOT,
  VKEY_INSERT,
  VKEY_DELETE,
  VKEY_HELP,
  VKEY_NUMPAD0,
  VKEY_NUMPAD1,
  VKEY_NUMPAD2,
  VKEY_NUMPAD3,
  VKEY_NUMPAD4,
  VKEY_NUMPAD5,
  VKEY_NUMPAD6,
  VKEY_NUMPAD7,
  VKEY_NUMPAD8,
  VKEY_NUMPAD9,
  VKEY_MULTIPLY,
  VKEY_ADD,
  VKEY_SEPARATOR,
  VKEY_SUBTRACT,
  VKEY_DECIMAL,
  VKEY_DIVIDE,
  VKEY_F1,
  VKEY_F2,
  VKEY_F3,
  VKEY_F4,
  VKEY_F5,
  VKEY_F6,
  VKEY_F7,
  VKEY_F8,
  VKEY_F9,
  VKEY_F10,
  VKEY_F11,
  VKEY_F12,
  VKEY_NUMLOCK,
  VKEY_SCROLL,
  VKEY_SHIFT,
  VKEY_CONTROL,
  VKEY_ALT,
  VKEY_EQUALS,
};

// Bits for VstKeyCode::modifier, which can be combined.
enum VstModifierKey : unsigned char {
  MODIFIER_SHIFT = 1,
  MODIFIER_ALTERNATE = 2,
  MODIFIER_COMMAND = 4,
  MODIFIER_CONTROL = 8,
};

// For effEditKeyDown and effEditKeyUp, character, virt and modifier travel in the dispatcher's
// index, value and opt.
struct VstKeyCode {
  VstInt32 character;
  unsigned char virt;
  unsigned char modifier;
};

// ---- Parameters, programs, categories ---------------------------------------------

enum VstParameterFlags : VstInt32 {
  kVstParameterIsSwitch = 1,
  // minInteger and maxInteger are meaningful only with this bit.
  kVstParameterUsesIntegerMinMax = 1 << 1,
  kVstParameterUsesFloatStep = 1 << 2,
  kVstParameterUsesIntStep = 1 << 3,
  kVstParameterSupportsDisplayIndex = 1 << 4,
  kVstParameterSupportsDisplayCategory = 1 << 5,
  kVstParameterCanRamp = 1 << 6,
};

// Filled for effGetParameterProperties. Its flags say which of the other fields hold data.
struct VstParameterProperties {
  float stepFloat;
  float smallStepFloat;
  float largeStepFloat;
  char label[kVstMaxLabelLen];
  VstInt32 flags;
  VstInt32 minInteger;
  VstInt32 maxInteger;
  VstInt32 stepInteger;
  VstInt32 largeStepInteger;
  char shortLabel[kVstMaxShortLabelLen];
  VstInt16 displayIndex;
  VstInt16 category;  // 0 = none, else group index + 1
  VstInt16 numParametersInCategory;
  VstInt16 reserved;
  char categoryLabel[kVstMaxCategLabelLen];
  char future[16];
};

// Returned by effGetPlugCategory. kPlugCategShell marks a library with several plug-ins, listed
// through effShellGetNextPlugin. kPlugCategMaxCount only counts the categories.
enum VstPlugCategory : VstInt32 {
  kPlugCategUnknown = 0,
  kPlugCategEffect,
  kPlugCategSynth,
  kPlugCategAnalysis,
  kPlugCategMastering,
  kPlugCategSpacializer,
  kPlugCategRoomFx,
  kPlugSurroundFx,
  kPlugCategRestoration,
  kPlugCategOfflineProcess,
  kPlugCategShell,
  kPlugCategGenerator,
  kPlugCategMaxCount,
};

// Passed with effBeginLoadProgram and effBeginLoadBank before a program or bank file's data is
// handed over.
struct VstPatchChunkInfo {
  VstInt32 version;
  VstInt32 pluginUniqueID;
  VstInt32 pluginVersion;
  VstInt32 numElements;  // programs or parameters
  char future[48];
};

enum VstMidiProgramNameFlags : VstInt32 { kMidiIsOmni = 1 };

struct MidiProgramName {
  VstInt32 thisProgramIndex;
  char name[kVstMaxNameLen];
  char midiProgram;
  char midiBankMsb;
  char midiBankLsb;
  char reserved;
  VstInt32 parentCategoryIndex;
  VstInt32 flags;
};

struct MidiProgramCategory {
  VstInt32 thisCategoryIndex;
  char name[kVstMaxNameLen];
  VstInt32 parentCategoryIndex;
  VstInt32 flags;
};

struct MidiKeyName {
  VstInt32 thisProgramIndex;
  VstInt32 thisKeyNumber;
  char keyName[kVstMaxNameLen];
  VstInt32 reserved;
  VstInt32 flags;
};

// The record for effProcessVarIo. Input and output sample counts may differ; the two pointers
// receive how many were used.
struct VstVariableIo {
  float** inputs;
  float** outputs;
  VstInt32 numSamplesInput;
  VstInt32 numSamplesOutput;
  VstInt32* numSamplesInputProcessed;
  VstInt32* numSamplesOutputProcessed;
};

// 128 + 3 * 8 + 2 * 128 = 408 bytes with no pointers, so it is the same on both widths.
struct VstFileType {
  char name[128];
  char macType[8];
  char dosType[8];
  char unixType[8];
  char mimeType1[128];
  char mimeType2[128];
};

// The record for audioMasterOpenFileSelector and audioMasterCloseFileSelector. On 64-bit the
// fileTypes pointer pushes title from 20 to 24.
struct VstFileSelect {
  VstInt32 command;  // VstFileSelectCommand
  VstInt32 type;     // VstFileSelectType
  VstInt32 macCreator;
  VstInt32 nbFileTypes;
  VstFileType* fileTypes;
  char title[1024];
  char* initialPath;
  char* returnPath;
  // Capacity of returnPath in bytes.
  VstInt32 sizeReturnPath;
  char** returnMultiplePaths;
  VstInt32 nbReturnPath;
  VstIntPtr reserved;
  char future[116];
};

enum VstFileSelectCommand : VstInt32 {
  kVstFileLoad = 0,
  kVstFileSave,
  kVstMultipleFilesLoad,
  kVstDirectorySelect,
};

enum VstFileSelectType : VstInt32 { kVstFileType = 0 };

// ---- Small enumerations -------------------------------------------------------------

enum VstProcessLevels : VstInt32 {
  kVstProcessLevelUnknown = 0,
  kVstProcessLevelUser,      // user-interface thread
  kVstProcessLevelRealtime,  // audio thread
  kVstProcessLevelPrefetch,
  kVstProcessLevelOffline,
};

enum VstAutomationStates : VstInt32 {
  kVstAutomationUnsupported = 0,
  kVstAutomationOff,
  kVstAutomationRead,
  kVstAutomationWrite,
  kVstAutomationReadWrite,
};

enum VstHostLanguage : VstInt32 {
  kVstLangEnglish = 1,
  kVstLangGerman,
  kVstLangFrench,
  kVstLangItalian,
  kVstLangSpanish,
  kVstLangJapanese,
};

// value for effSetProcessPrecision.
enum VstProcessPrecision : VstInt32 {
  kVstProcessPrecision32 = 0,
  kVstProcessPrecision64,
};

// value for effSetPanLaw.
enum VstPanLawType : VstInt32 {
  kLinearPanLaw = 0,
  kEqualPowerPanLaw,
};

// value for effSetEditKnobMode.
enum VstKnobMode : VstInt32 {
  kCircularMode = 0,
  kRelativCircularMode,
  kLinearMode,
};

// ---- canDo texts ----------------------------------------------------------------------

// Asked of the plug-in with effCanDo (answer 1 yes, 0 don't know, -1 no).
namespace vst_plug_can_do {
inline constexpr const char* sendVstEvents = "sendVstEvents";
inline constexpr const char* sendVstMidiEvent = "sendVstMidiEvent";
inline constexpr const char* receiveVstEvents = "receiveVstEvents";
inline constexpr const char* receiveVstMidiEvent = "receiveVstMidiEvent";
inline constexpr const char* receiveVstTimeInfo = "receiveVstTimeInfo";
inline constexpr const char* offline = "offline";
inline constexpr const char* midiProgramNames = "midiProgramNames";
inline constexpr const char* bypass = "bypass";
inline constexpr const char* MPE = "MPE";
inline constexpr const char* receiveVstSysexEvent = "receiveVstSysexEvent";
inline constexpr const char* midiSingleNoteTuningChange = "midiSingleNoteTuningChange";
inline constexpr const char* midiKeyBasedInstrumentControl = "midiKeyBasedInstrumentControl";
inline constexpr const char* conformsToWindowRules = "conformsToWindowRules";
inline constexpr const char* supportsViewDpiScaling = "supportsViewDpiScaling";
inline constexpr const char* openCloseAnyThread = "openCloseAnyThread";
inline constexpr const char* hasCockosExtensions = "hasCockosExtensions";
inline constexpr const char* hasCockosViewAsConfig = "hasCockosViewAsConfig";
// All seventeen plug-in texts above in one array, so code can loop over them, for example to ask a
// plug-in about each in turn.
inline constexpr const char* all[] = {
    sendVstEvents,       sendVstMidiEvent,           receiveVstEvents,
    receiveVstMidiEvent, receiveVstTimeInfo,         offline,
    midiProgramNames,    bypass,                     MPE,
    receiveVstSysexEvent, midiSingleNoteTuningChange, midiKeyBasedInstrumentControl,
    conformsToWindowRules, supportsViewDpiScaling,   openCloseAnyThread,
    hasCockosExtensions, hasCockosViewAsConfig,
};
}  // namespace vst_plug_can_do

// Asked of the host with audioMasterCanDo.
namespace vst_host_can_do {
inline constexpr const char* sendVstEvents = "sendVstEvents";
inline constexpr const char* sendVstMidiEvent = "sendVstMidiEvent";
inline constexpr const char* sendVstTimeInfo = "sendVstTimeInfo";
inline constexpr const char* receiveVstEvents = "receiveVstEvents";
inline constexpr const char* receiveVstMidiEvent = "receiveVstMidiEvent";
inline constexpr const char* receiveVstTimeInfo = "receiveVstTimeInfo";
inline constexpr const char* supplyIdle = "supplyIdle";
inline constexpr const char* sizeWindow = "sizeWindow";
// The host can load shell libraries by answering audioMasterCurrentId.
inline constexpr const char* supportShell = "supportShell";
inline constexpr const char* shellCategory = "shellCategory";
inline constexpr const char* reportConnectionChanges = "reportConnectionChanges";
inline constexpr const char* acceptIOChanges = "acceptIOChanges";
inline constexpr const char* offline = "offline";
inline constexpr const char* openFileSelector = "openFileSelector";
inline constexpr const char* closeFileSelector = "closeFileSelector";
inline constexpr const char* startStopProcess = "startStopProcess";
inline constexpr const char* sendVstMidiEventFlagIsRealtime = "sendVstMidiEventFlagIsRealtime";
inline constexpr const char* asyncProcessing = "asyncProcessing";
inline constexpr const char* editFile = "editFile";
}  // namespace vst_host_can_do

// ---- Program and bank files (all numbers big-endian) ---------------------------

inline constexpr VstInt32 cMagic = vst_fourcc('C', 'c', 'n', 'K');            // every fxp/fxb
// After cMagic, the file's second magic picks the body: parameter floats, a list of programs, or
// one opaque chunk from effGetChunk.
inline constexpr VstInt32 fMagic = vst_fourcc('F', 'x', 'C', 'k');            // program of floats
inline constexpr VstInt32 bankMagic = vst_fourcc('F', 'x', 'B', 'k');         // bank of programs
inline constexpr VstInt32 chunkPresetMagic = vst_fourcc('F', 'P', 'C', 'h');  // program as chunk
inline constexpr VstInt32 chunkBankMagic = vst_fourcc('F', 'B', 'C', 'h');    // bank as chunk

// ---- Layout checks ----------------------------------------------------------------------

namespace vst2_layout {
// Every check below is written with one 32-bit value and one 64-bit value.
inline constexpr bool p64 = sizeof(void*) == 8;
// Picks whichever expected value matches the target's pointer width.
constexpr std::size_t by_width(std::size_t off32, std::size_t off64) { return p64 ? off64 : off32; }
}  // namespace vst2_layout

// Any other width would have no column in the checks.
static_assert(sizeof(void*) == 4 || sizeof(void*) == 8, "32- or 64-bit targets only");
static_assert(sizeof(VstIntPtr) == sizeof(void*));
// These pin vst_fourcc's byte order: reordering its shifts breaks the build here.
static_assert(kEffectMagic == 0x56737450);
static_assert(kVstIdentifyAnswer == 0x4E764566);
static_assert(cMagic == 0x43636E4B && fMagic == 0x4678436B && bankMagic == 0x4678426B &&
              chunkPresetMagic == 0x46504368 && chunkBankMagic == 0x46424368);

// The message names the failing type and field, for example "AEffect.dispatcher".
#define MV_VST2_OFFSET(type, field, o32, o64) \
  static_assert(offsetof(type, field) == vst2_layout::by_width(o32, o64), #type "." #field)
#define MV_VST2_SIZE(type, s32, s64) \
  static_assert(sizeof(type) == vst2_layout::by_width(s32, s64), "size of " #type)

MV_VST2_OFFSET(AEffect, magic, 0, 0);
// On 64-bit the pointer after the 4-byte magic aligns to 8, leaving 4 bytes of padding.
MV_VST2_OFFSET(AEffect, dispatcher, 4, 8);
MV_VST2_OFFSET(AEffect, process, 8, 16);
MV_VST2_OFFSET(AEffect, setParameter, 12, 24);
MV_VST2_OFFSET(AEffect, getParameter, 16, 32);
// Four pointers of 8 bytes after offset 8 give 40.
MV_VST2_OFFSET(AEffect, numPrograms, 20, 40);
MV_VST2_OFFSET(AEffect, numParams, 24, 44);
MV_VST2_OFFSET(AEffect, numInputs, 28, 48);
MV_VST2_OFFSET(AEffect, numOutputs, 32, 52);
MV_VST2_OFFSET(AEffect, flags, 36, 56);
// Five int32 values end at 60, so the pointer is padded to 64.
MV_VST2_OFFSET(AEffect, resvd1, 40, 64);
MV_VST2_OFFSET(AEffect, resvd2, 44, 72);
MV_VST2_OFFSET(AEffect, initialDelay, 48, 80);
MV_VST2_OFFSET(AEffect, realQualities, 52, 84);
MV_VST2_OFFSET(AEffect, offQualities, 56, 88);
MV_VST2_OFFSET(AEffect, ioRatio, 60, 92);
// ioRatio ends at 96 on 64-bit, which is already 8-aligned, so no padding is needed here.
MV_VST2_OFFSET(AEffect, object, 64, 96);
MV_VST2_OFFSET(AEffect, user, 68, 104);
MV_VST2_OFFSET(AEffect, uniqueID, 72, 112);
MV_VST2_OFFSET(AEffect, version, 76, 116);
MV_VST2_OFFSET(AEffect, processReplacing, 80, 120);
MV_VST2_OFFSET(AEffect, processDoubleReplacing, 84, 128);
MV_VST2_OFFSET(AEffect, future, 88, 136);
// future starts at 88 or 136 and adds 56, giving 144 or 192.
MV_VST2_SIZE(AEffect, 144, 192);

MV_VST2_OFFSET(VstEvents, numEvents, 0, 0);
MV_VST2_OFFSET(VstEvents, reserved, 4, 8);
// The array of pointers follows 4 bytes of padding after numEvents on 64-bit.
MV_VST2_OFFSET(VstEvents, events, 8, 16);
MV_VST2_SIZE(VstEvents, 16, 32);

MV_VST2_OFFSET(VstEvent, deltaFrames, 8, 8);
MV_VST2_OFFSET(VstEvent, data, 16, 16);
// No pointers, so the size is 32 on both widths.
MV_VST2_SIZE(VstEvent, 32, 32);

MV_VST2_OFFSET(VstMidiEvent, noteLength, 16, 16);
MV_VST2_OFFSET(VstMidiEvent, noteOffset, 20, 20);
MV_VST2_OFFSET(VstMidiEvent, midiData, 24, 24);
MV_VST2_OFFSET(VstMidiEvent, detune, 28, 28);
MV_VST2_OFFSET(VstMidiEvent, noteOffVelocity, 29, 29);
MV_VST2_OFFSET(VstMidiEvent, reserved1, 30, 30);
MV_VST2_OFFSET(VstMidiEvent, reserved2, 31, 31);
MV_VST2_SIZE(VstMidiEvent, 32, 32);

MV_VST2_OFFSET(VstMidiSysexEvent, dumpBytes, 16, 16);
MV_VST2_OFFSET(VstMidiSysexEvent, resvd1, 20, 24);
MV_VST2_OFFSET(VstMidiSysexEvent, sysexDump, 24, 32);
MV_VST2_OFFSET(VstMidiSysexEvent, resvd2, 28, 40);
// On 64-bit, dumpBytes ends at 20 and resvd1 aligns to 24. Three 8-byte fields then end at 48,
// larger than the 32-byte VstEvent header.
MV_VST2_SIZE(VstMidiSysexEvent, 32, 48);

MV_VST2_OFFSET(VstTimeInfo, samplePos, 0, 0);
MV_VST2_OFFSET(VstTimeInfo, sampleRate, 8, 8);
MV_VST2_OFFSET(VstTimeInfo, nanoSeconds, 16, 16);
MV_VST2_OFFSET(VstTimeInfo, ppqPos, 24, 24);
MV_VST2_OFFSET(VstTimeInfo, tempo, 32, 32);
MV_VST2_OFFSET(VstTimeInfo, barStartPos, 40, 40);
MV_VST2_OFFSET(VstTimeInfo, cycleStartPos, 48, 48);
MV_VST2_OFFSET(VstTimeInfo, cycleEndPos, 56, 56);
MV_VST2_OFFSET(VstTimeInfo, timeSigNumerator, 64, 64);
MV_VST2_OFFSET(VstTimeInfo, timeSigDenominator, 68, 68);
MV_VST2_OFFSET(VstTimeInfo, smpteOffset, 72, 72);
MV_VST2_OFFSET(VstTimeInfo, smpteFrameRate, 76, 76);
MV_VST2_OFFSET(VstTimeInfo, samplesToNextClock, 80, 80);
MV_VST2_OFFSET(VstTimeInfo, flags, 84, 84);
// Eight doubles (64 bytes) plus six int32 (24 bytes) give 88.
MV_VST2_SIZE(VstTimeInfo, 88, 88);

MV_VST2_OFFSET(VstPinProperties, flags, 64, 64);
MV_VST2_OFFSET(VstPinProperties, arrangementType, 68, 68);
MV_VST2_OFFSET(VstPinProperties, shortLabel, 72, 72);
MV_VST2_OFFSET(VstPinProperties, future, 80, 80);
// 64 + 4 + 4 + 8 + 48 = 128.
MV_VST2_SIZE(VstPinProperties, 128, 128);

MV_VST2_OFFSET(ERect, left, 2, 2);
MV_VST2_OFFSET(ERect, bottom, 4, 4);
MV_VST2_OFFSET(ERect, right, 6, 6);
MV_VST2_SIZE(ERect, 8, 8);

MV_VST2_OFFSET(VstParameterProperties, label, 12, 12);
MV_VST2_OFFSET(VstParameterProperties, flags, 76, 76);
MV_VST2_OFFSET(VstParameterProperties, minInteger, 80, 80);
MV_VST2_OFFSET(VstParameterProperties, maxInteger, 84, 84);
MV_VST2_OFFSET(VstParameterProperties, stepInteger, 88, 88);
MV_VST2_OFFSET(VstParameterProperties, largeStepInteger, 92, 92);
MV_VST2_OFFSET(VstParameterProperties, shortLabel, 96, 96);
MV_VST2_OFFSET(VstParameterProperties, displayIndex, 104, 104);
MV_VST2_OFFSET(VstParameterProperties, category, 106, 106);
MV_VST2_OFFSET(VstParameterProperties, numParametersInCategory, 108, 108);
MV_VST2_OFFSET(VstParameterProperties, reserved, 110, 110);
MV_VST2_OFFSET(VstParameterProperties, categoryLabel, 112, 112);
MV_VST2_OFFSET(VstParameterProperties, future, 136, 136);
// future at 136 plus 16 bytes gives 152.
MV_VST2_SIZE(VstParameterProperties, 152, 152);

MV_VST2_OFFSET(VstPatchChunkInfo, numElements, 12, 12);
MV_VST2_OFFSET(VstPatchChunkInfo, future, 16, 16);
MV_VST2_SIZE(VstPatchChunkInfo, 64, 64);

MV_VST2_OFFSET(VstSpeakerProperties, name, 16, 16);
MV_VST2_OFFSET(VstSpeakerProperties, type, 80, 80);
MV_VST2_OFFSET(VstSpeakerProperties, future, 84, 84);
MV_VST2_SIZE(VstSpeakerProperties, 112, 112);
MV_VST2_OFFSET(VstSpeakerArrangement, speakers, 8, 8);
MV_VST2_SIZE(VstSpeakerArrangement, 904, 904);

MV_VST2_OFFSET(VstKeyCode, virt, 4, 4);
MV_VST2_OFFSET(VstKeyCode, modifier, 5, 5);
// 4 + 1 + 1 bytes, padded to 8 for int32 alignment.
MV_VST2_SIZE(VstKeyCode, 8, 8);

MV_VST2_OFFSET(MidiProgramName, midiProgram, 68, 68);
MV_VST2_OFFSET(MidiProgramName, parentCategoryIndex, 72, 72);
MV_VST2_OFFSET(MidiProgramName, flags, 76, 76);
// 4 + 64 + 4 one-byte fields = 72, then two int32 give 80.
MV_VST2_SIZE(MidiProgramName, 80, 80);
MV_VST2_OFFSET(MidiProgramCategory, parentCategoryIndex, 68, 68);
MV_VST2_SIZE(MidiProgramCategory, 76, 76);
MV_VST2_OFFSET(MidiKeyName, keyName, 8, 8);
MV_VST2_OFFSET(MidiKeyName, flags, 76, 76);
MV_VST2_SIZE(MidiKeyName, 80, 80);

MV_VST2_OFFSET(VstVariableIo, outputs, 4, 8);
MV_VST2_OFFSET(VstVariableIo, numSamplesInput, 8, 16);
MV_VST2_OFFSET(VstVariableIo, numSamplesOutput, 12, 20);
MV_VST2_OFFSET(VstVariableIo, numSamplesInputProcessed, 16, 24);
MV_VST2_OFFSET(VstVariableIo, numSamplesOutputProcessed, 20, 32);
// On 64-bit: two pointers (16), two int32 (8) and two pointers (16) make 40.
MV_VST2_SIZE(VstVariableIo, 24, 40);

MV_VST2_OFFSET(VstFileType, macType, 128, 128);
MV_VST2_OFFSET(VstFileType, mimeType2, 280, 280);
MV_VST2_SIZE(VstFileType, 408, 408);

MV_VST2_OFFSET(VstFileSelect, fileTypes, 16, 16);
MV_VST2_OFFSET(VstFileSelect, title, 20, 24);
MV_VST2_OFFSET(VstFileSelect, initialPath, 1044, 1048);
MV_VST2_OFFSET(VstFileSelect, returnPath, 1048, 1056);
MV_VST2_OFFSET(VstFileSelect, sizeReturnPath, 1052, 1064);
MV_VST2_OFFSET(VstFileSelect, returnMultiplePaths, 1056, 1072);
MV_VST2_OFFSET(VstFileSelect, nbReturnPath, 1060, 1080);
MV_VST2_OFFSET(VstFileSelect, reserved, 1064, 1088);
MV_VST2_OFFSET(VstFileSelect, future, 1068, 1096);
// future ends at 1068 + 116 = 1184 on 32-bit. On 64-bit it ends at 1096 + 116 = 1212, rounded up
// to 1216 for 8-byte alignment.
MV_VST2_SIZE(VstFileSelect, 1184, 1216);

#undef MV_VST2_OFFSET
#undef MV_VST2_SIZE
