/*
 * Gives ad data-use and content-rating values fixed lower-case names, as string literals the
 * caller must not free.
 */
#include "seams/ads_sdk.h"

namespace tb {

const char* toString(DataUse u) { return u == DataUse::Behavioural ? "behavioural" : "non-behavioural"; }

const char* toString(ContentRating r) {
    switch (r) {
        case ContentRating::General:
            return "general";
        case ContentRating::ParentalGuidance:
            return "parental-guidance";
        case ContentRating::Teen:
            return "teen";
        case ContentRating::MatureAudience:
            return "mature";
    }
    // A value cast from outside the enum, such as 7, matches no case and ends here.
    return "mature";
}

}  // namespace tb
