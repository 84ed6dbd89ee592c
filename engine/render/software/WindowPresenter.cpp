/*
 * Carries the rows of a surface that changed to a window through one streaming texture. Changed
 * areas collect as row spans until prepare() uploads them and copies the texture to the back
 * buffer; present() then flips only if that copy was made. So prepare() has to run before each
 * present(), after the frame's drawing is finished.
 */
#include "engine/render/software/WindowPresenter.h"

#include <SDL.h>

#include <algorithm>
#include <string>

#include "engine/base/Log.h"

namespace eng {

WindowPresenter::WindowPresenter(SDL_Renderer* screen, SDL_Surface* frame)
    : screen_(screen), frame_(frame) {
    SDL_RendererInfo info;
    keeps_ = SDL_GetRendererInfo(screen, &info) == 0 && info.name &&
             std::string(info.name) == "software";
    changedAll();
}

WindowPresenter::~WindowPresenter() {
    // The texture goes first: destroying the renderer frees its textures too, which would leave
    // this pointer dangling.
    if (texture_) SDL_DestroyTexture(texture_);
    SDL_DestroyRenderer(screen_);
}

void WindowPresenter::changed(const std::vector<SDL_Rect>& areas) {
    for (const SDL_Rect& a : areas) {
        const int first = std::clamp(a.y, 0, frame_->h), end = std::clamp(a.y + a.h, 0, frame_->h);
        if (end > first) rows_.emplace_back(first, end);
    }
    if (rows_.empty()) return;
    // Whole rows are one run of memory each: overlapping and touching spans become one.
    std::sort(rows_.begin(), rows_.end());
    // Sorted by first row, a span can only join the last one kept: [0,10), [10,20), [30,40) become
    // [0,20), [30,40).
    std::size_t kept = 0;
    for (std::size_t i = 1; i < rows_.size(); ++i) {
        if (rows_[i].first <= rows_[kept].second)
            rows_[kept].second = std::max(rows_[kept].second, rows_[i].second);
        else
            rows_[++kept] = rows_[i];
    }
    rows_.resize(kept + 1);
    show_ = true;
}

void WindowPresenter::changedAll() {
    changed({SDL_Rect{0, 0, frame_->w, frame_->h}});
}

void WindowPresenter::reset() {
    if (texture_) SDL_DestroyTexture(texture_);
    texture_ = nullptr;
    failed_ = false;
    whole_ = true;
    changedAll();
}

bool WindowPresenter::upload() {
    if (failed_) return false;
    if (!texture_) {
        texture_ = SDL_CreateTexture(screen_, frame_->format->format, SDL_TEXTUREACCESS_STREAMING,
                                     frame_->w, frame_->h);
        if (!texture_) {
            logf("renderer: cannot make the window's %dx%d frame texture: %s", frame_->w, frame_->h,
                 SDL_GetError());
            failed_ = true;
            return false;
        }
        // The frame is opaque, whatever a draw without blending left in its alpha.
        SDL_SetTextureBlendMode(texture_, SDL_BLENDMODE_NONE);
        // A new texture's contents are undefined, so every row is uploaded, whatever spans were
        // waiting.
        rows_.assign(1, {0, frame_->h});
        whole_ = true;
    }
    const auto* pixels = static_cast<const unsigned char*>(frame_->pixels);
    for (auto [first, end] : rows_) {
        const SDL_Rect rect{0, first, frame_->w, end - first};
        SDL_UpdateTexture(texture_, &rect, pixels + static_cast<long>(first) * frame_->pitch,
                          frame_->pitch);
    }
    // prepare() still needs these spans to copy the same rows to the screen; the swap also reuses
    // both vectors' storage.
    uploaded_.swap(rows_);
    rows_.clear();
    return true;
}

void WindowPresenter::prepare() {
    copied_ = false;
    if (!show_ || !upload()) return;
    // Copying only the changed rows relies on the back buffer still holding the last picture;
    // other renderers may lose it on present, so they get the whole texture.
    if (keeps_ && !whole_) {
        for (auto [first, end] : uploaded_) {
            const SDL_Rect rows{0, first, frame_->w, end - first};
            SDL_RenderCopy(screen_, texture_, &rows, &rows);
        }
    } else {
        SDL_SetRenderDrawColor(screen_, 0, 0, 0, 255);
        SDL_RenderClear(screen_);  // the letterbox around a resized window's picture
        SDL_RenderCopy(screen_, texture_, nullptr, nullptr);
    }
    copied_ = true;
    show_ = whole_ = false;
}

bool WindowPresenter::present() {
    // Clearing the flag makes a second present() without a new prepare() return false.
    const bool shown = copied_;
    if (shown) SDL_RenderPresent(screen_);
    copied_ = false;
    return shown;
}

}  // namespace eng
