/*
 * Creates the one session object on first use and returns it from then on.
 */
#include "shell/game_manager.h"

namespace tb {

std::unique_ptr<GameManager> GameManager::instance_;

GameManager& GameManager::Instance() {
    if (!instance_) instance_.reset(new GameManager());
    return *instance_;
}

}  // namespace tb
