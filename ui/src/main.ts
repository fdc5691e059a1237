import { mount } from "svelte";
import "./styles/base.css";
import "./styles/fonts";
import App from "./App.svelte";
import { installTransport } from "./commands/install-transport";
import { followWindowTitle } from "./stores/document";

installTransport();

const app = mount(App, { target: document.getElementById("app")! });
followWindowTitle();

export default app;
