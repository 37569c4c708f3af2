/*
 * Turns each scene kind into a fixed lower-case label, with "?" for a value outside the
 * enumerators.
 */
#include "tools/gen-song/DemoTimeline.h"

const char* sceneKindName(SceneKind kind) {
    switch (kind) {
    case SceneKind::intro:
        return "intro";
    case SceneKind::gear:
        return "gear";
    case SceneKind::execution:
        return "execution";
    case SceneKind::greetings:
        return "greetings";
    }
    return "?";
}
