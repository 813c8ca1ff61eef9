/* The interface between a codec driver module and the programs that load it.
 *
 * A codec driver is a shared object (our MP3 driver is "l3codecp.acm") that exports one C function,
 * VqttsCodecDriverEntry. Called with the interface version the caller was built for, it returns the
 * driver's function table, or NULL when it does not speak that version. The table mirrors what a
 * program needs from an audio codec: the driver's details, the formats it knows, and conversion
 * streams that turn one whole buffer into another in a single call (no state between calls).
 * Interface version 2 adds StreamConvertPiece: an encoding stream that takes one long sequence of
 * samples in pieces, so a program can encode while it is still producing the samples. A driver
 * answers VqttsCodecDriverEntry(1) with a table whose InterfaceVersion is 1 (StreamConvertPiece is
 * not read), and VqttsCodecDriverEntry(2) with one whose InterfaceVersion is 2; a program asks for
 * 2 first and falls back to 1, so old drivers and old programs keep working with new ones.
 *
 * Formats are wave format records: the 18-byte VqttsWaveFormat, followed by ExtraSize bytes that
 * belong to the format tag (an MP3 record is a VqttsMp3WaveFormat, ExtraSize 12). Multi-byte fields
 * are in the host's byte order (little-endian on every platform we build for).
 *
 * Every function returns VQTTS_CODEC_OK (0) or one of the error codes below. Handles belong to
 * the module that made them and are freed only through it. A driver instance and its streams are
 * used by one thread at a time; separate instances share nothing.
 */
#ifndef VQTTS_AUDIO_DRIVER_CODEC_DRIVER_H
#define VQTTS_AUDIO_DRIVER_CODEC_DRIVER_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define VQTTS_CODEC_INTERFACE_VERSION 2u
/* The first version, without StreamConvertPiece. */
#define VQTTS_CODEC_INTERFACE_VERSION_1 1u
#define VQTTS_CODEC_DRIVER_ENTRY_NAME "VqttsCodecDriverEntry"

enum {
  VQTTS_CODEC_OK = 0,
  VQTTS_CODEC_ERROR = 1,          /* anything the codec library reported */
  VQTTS_CODEC_NO_MEMORY = 7,
  VQTTS_CODEC_BAD_PARAMETER = 11, /* a null pointer, a wrong size field, an unknown handle state */
  VQTTS_CODEC_NO_MORE = 12,       /* format enumeration: the index is past the last format */
  VQTTS_CODEC_NOT_POSSIBLE = 512, /* the conversion between these two formats is not offered */
  VQTTS_CODEC_UNPREPARED = 514,   /* convert on a header that was not prepared on this stream */
  VQTTS_CODEC_TOO_SMALL = 515,    /* the encoded result does not fit the destination */
  VQTTS_CODEC_BAD_DATA = 516      /* the source holds nothing that can be decoded */
};

enum {
  VQTTS_WAVE_FORMAT_PCM = 1,
  VQTTS_WAVE_FORMAT_MPEGLAYER3 = 0x55
};

#pragma pack(push, 1)
typedef struct VqttsWaveFormat {
  uint16_t FormatTag;
  uint16_t Channels;
  uint32_t SamplesPerSec;
  uint32_t AvgBytesPerSec;
  uint16_t BlockAlign;
  uint16_t BitsPerSample;
  uint16_t ExtraSize; /* bytes that follow this record */
} VqttsWaveFormat;

typedef struct VqttsMp3WaveFormat {
  VqttsWaveFormat Wave; /* FormatTag 0x55, BitsPerSample 0, ExtraSize 12 */
  uint16_t Id;          /* 1: MPEG audio */
  uint32_t Flags;       /* 2: no padding bytes between frames are promised */
  uint16_t BlockSize;   /* bytes of one frame, rounded down */
  uint16_t FramesPerBlock;
  uint16_t CodecDelay;  /* samples that the decoded audio starts late after a round trip */
} VqttsMp3WaveFormat;
#pragma pack(pop)

/* Texts are NUL-terminated UTF-8. */
typedef struct VqttsCodecDetails {
  uint32_t Size; /* sizeof(VqttsCodecDetails), set by the caller */
  uint16_t ManufacturerId;
  uint16_t ProductId;
  uint32_t DriverVersion; /* major << 24 | minor << 16 | build */
  uint32_t FormatTagCount;
  uint32_t FormatCount;
  char ShortName[32];
  char LongName[128];
  char Copyright[80];
  char Licensing[128];
  char Features[512];
} VqttsCodecDetails;

/* One conversion: the caller owns both buffers. Convert reads SourceLength bytes and sets
 * SourceLengthUsed and DestinationLengthUsed. */
typedef struct VqttsStreamHeader {
  uint32_t Size;   /* sizeof(VqttsStreamHeader), set by the caller */
  uint32_t Status; /* the driver's bookkeeping; the caller clears it once */
  const uint8_t* Source;
  uint32_t SourceLength;
  uint32_t SourceLengthUsed;
  uint8_t* Destination;
  uint32_t DestinationLength;
  uint32_t DestinationLengthUsed;
} VqttsStreamHeader;

/* Flags of StreamConvertPiece, with the values of the platform codec manager's stream flags. */
#define VQTTS_CONVERT_START 0x10u /* the first piece of a sequence: the encoder starts afresh */
#define VQTTS_CONVERT_END 0x20u   /* the last piece: what the encoder still holds is written out */

typedef struct VqttsCodecInstance VqttsCodecInstance;
typedef struct VqttsCodecStream VqttsCodecStream;

typedef struct VqttsCodecDriver {
  uint32_t InterfaceVersion;
  int (*GetDetails)(VqttsCodecDetails* details);
  int (*Open)(VqttsCodecInstance** instance);
  int (*Close)(VqttsCodecInstance* instance);
  /* Bytes of the largest format record the driver hands out (at least 18). */
  int (*MaxFormatSize)(VqttsCodecInstance* instance, uint32_t* size);
  /* Writes format number index into format (capacity size bytes); VQTTS_CODEC_NO_MORE past the
   * last, VQTTS_CODEC_TOO_SMALL when the record does not fit. */
  int (*EnumFormat)(VqttsCodecInstance* instance, uint32_t index, VqttsWaveFormat* format,
                    uint32_t size);
  /* A stream from one format to the other; VQTTS_CODEC_NOT_POSSIBLE when the pair is not
   * offered. The formats are copied. */
  int (*StreamOpen)(VqttsCodecInstance* instance, const VqttsWaveFormat* source,
                    const VqttsWaveFormat* destination, VqttsCodecStream** stream);
  int (*StreamPrepare)(VqttsCodecStream* stream, VqttsStreamHeader* header);
  /* Converts the whole source buffer in one call. Decoding stops when the destination is full;
   * encoding fails with VQTTS_CODEC_TOO_SMALL instead of cutting frames off. */
  int (*StreamConvert)(VqttsCodecStream* stream, VqttsStreamHeader* header);
  int (*StreamUnprepare)(VqttsCodecStream* stream, VqttsStreamHeader* header);
  int (*StreamClose)(VqttsCodecStream* stream);
  /* Version 2. Encodes one piece of a sequence on an encoding stream: the bytes that all pieces
   * produce together are exactly those StreamConvert gives for the whole sequence in one buffer.
   * Pieces hold whole sample frames (a trailing part of a frame is not used); the last piece, with
   * VQTTS_CONVERT_END, may be empty. A piece without VQTTS_CONVERT_START continues the sequence
   * begun on this stream (VQTTS_CODEC_BAD_PARAMETER when none is under way). Any failure ends the
   * sequence. Decoding streams take only VQTTS_CONVERT_START | VQTTS_CONVERT_END (one whole
   * buffer, as StreamConvert). */
  int (*StreamConvertPiece)(VqttsCodecStream* stream, VqttsStreamHeader* header, uint32_t flags);
} VqttsCodecDriver;

typedef const VqttsCodecDriver* (*VqttsCodecDriverEntryFunction)(uint32_t interfaceVersion);

#ifdef __cplusplus
}
#endif

#endif /* VQTTS_AUDIO_DRIVER_CODEC_DRIVER_H */
