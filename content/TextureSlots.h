// The slots of the demo's texture list: the loading step fills the list in
// this order, and the scenes address its entries by these names.
#pragma once

#include <cstdint>

namespace textureslot {

inline constexpr std::uint32_t kKalvex = 0; // the group's logo
inline constexpr std::uint32_t kNoise = 1;  // the noise overlay
// The rooms' multiply images in the first set.
inline constexpr std::uint32_t kElectrocution = 2;
inline constexpr std::uint32_t kGas = 3;
inline constexpr std::uint32_t kInjection = 4;
inline constexpr std::uint32_t kWhite = 5; // the flash
// The greetings: framing image, heart, the band of greetings.
inline constexpr std::uint32_t kGreetingsFrame = 6;
inline constexpr std::uint32_t kHeart = 7;
inline constexpr std::uint32_t kGreetings = 8;
// The first gear scene's three captions, one after the other.
inline constexpr std::uint32_t kFirstCaption = 9;
inline constexpr std::uint32_t kSecondCaption = 10;
inline constexpr std::uint32_t kThirdCaption = 11;
// The intro's old film frame, also its first title, then the two titles after it.
inline constexpr std::uint32_t kFilmFrame = 12;
inline constexpr std::uint32_t kBrolvane = 13;
inline constexpr std::uint32_t kPresents = 14;
inline constexpr std::uint32_t kKalvexAgain = 15; // the file of kKalvex once more
// The rooms' second set: the cue picture, and the same frame without its word.
inline constexpr std::uint32_t kCuePicture = 16;
inline constexpr std::uint32_t kPlainPicture = 17;
// The credits' three captions, one after the other.
inline constexpr std::uint32_t kFirstCredit = 18;
inline constexpr std::uint32_t kSecondCredit = 19;
inline constexpr std::uint32_t kThirdCredit = 20;
// The fire's frames, in order, to the end of the list.
inline constexpr std::uint32_t kFirstFire = 21;
inline constexpr std::uint32_t kFireFrames = 21;

inline constexpr std::uint32_t kCount = kFirstFire + kFireFrames;

} // namespace textureslot
