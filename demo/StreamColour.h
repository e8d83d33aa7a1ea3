// The colour description the player gives the module for a stream: matrix,
// range, chroma siting and transfer, each from the viewer's option, else
// from the stream's own tags, else the usual player guess; and the media
// type's colour flags and the one line that tells the viewer what is used.
#pragma once

#include <cstdint>
#include <string>

namespace OrvaDemo {

enum class ColourMatrix { Unset, Bt601, Bt709, Bt2020 };
enum class ColourRange { Unset, Limited, Full };
enum class ChromaSiting { Unset, Center, Left, TopLeft };
enum class ColourTransfer { Unset, Sdr, Pq };

// One source's say on the colour; Unset fields leave it to the next.
struct ColourTags {
    ColourMatrix matrix = ColourMatrix::Unset;
    ColourRange range = ColourRange::Unset;
    ChromaSiting siting = ChromaSiting::Unset;
    ColourTransfer transfer = ColourTransfer::Unset;
};

struct StreamColour {
    ColourMatrix matrix = ColourMatrix::Bt601;
    ColourRange range = ColourRange::Limited;
    ChromaSiting siting = ChromaSiting::Center;
    ColourTransfer transfer = ColourTransfer::Sdr;
    bool subsampled = true;  // false for 4:4:4: the siting does not matter
    // Matrix and range both came from an option or the stream.
    bool declared = false;

    // The viewer's options over the stream's tags over the guess by size
    // (BT.709 wider than 1024 or taller than 576, else BT.601; limited
    // range; centred chroma; SDR).
    static StreamColour Choose(const ColourTags& options, const ColourTags& stream, int width, int height,
                               bool subsampled);

    // dwControlFlags for a VIDEOINFOHEADER2 with this description.
    uint32_t ControlFlags() const;
    bool IsHdr10() const { return transfer == ColourTransfer::Pq; }
    // "colour: BT.709, limited range, chroma left-sited (declared)"
    std::string Line() const;
    // "BT.709 limited" for the statistics box.
    std::string Short() const;
};

}  // namespace OrvaDemo
