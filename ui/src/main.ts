import { mount } from "svelte";
import "./styles/base.css";
import { warmFonts } from "./styles/fonts";
import App from "./App.svelte";
import { installTransport } from "./commands/install-transport";
import { appPhase, settings } from "./stores/app";
import { setRemoteImagesAllowed } from "./viewers/remote-images";
import { followWindowTitle } from "./stores/document";

installTransport();
// Documents cleaned from now on follow the setting; turning it on loads the placeholders shown.
settings.subscribe((config) => setRemoteImagesAllowed(config.load_remote_images === true));

const app = mount(App, { target: document.getElementById("app")! });
followWindowTitle();
// The page's faces warm up once start-up is over, so they never hold up the first document's own
// files.
function afterStartUp(run: () => void): void {
  let started = false;
  let stop: (() => void) | undefined = undefined;
  stop = appPhase.subscribe((phase) => {
    if (started || phase === "loading") return;
    started = true;
    stop?.(); // not yet there when the phase is already past loading at the first call
    setTimeout(run, 400);
  });
  if (started) stop();
}
warmFonts(null, afterStartUp);

export default app;
