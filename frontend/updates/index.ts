export { UpdateProvider, useUpdate, type UpdateContextValue } from "./UpdateProvider";
export { UpdateDialog, type UpdateDialogProps } from "./UpdateDialog";
export { isUpdateInHand, type UpdateStatus, type UpdateRecord } from "./updateState";
