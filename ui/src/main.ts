import { mount } from "svelte";
import "./styles/base.css";
import { warmFonts } from "./styles/fonts";
import App from "./App.svelte";
import { installTransport } from "./commands/install-transport";
import { settings } from "./stores/app";
import { setRemoteImagesAllowed } from "./viewers/remote-images";
import { followWindowTitle } from "./stores/document";

installTransport();
// Documents cleaned from now on follow the setting; turning it on loads the placeholders shown.
settings.subscribe((config) => setRemoteImagesAllowed(config.load_remote_images === true));

const app = mount(App, { target: document.getElementById("app")! });
followWindowTitle();
warmFonts();

export default app;
