// Events between the native side and the pages. The bridge module does the work; pages import
// the platform clients from here like the other services.
export { emit, listen } from "../ipc";
