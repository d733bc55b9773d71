-- kasm51 in Neovim: the filetype of kasm51 sources and the language
-- server kasm51-lsp, started for each such buffer with Neovim's own LSP
-- client. Works with Neovim 0.7 and later.
--
--   require('kasm51').setup()                       -- *.a51 files
--   require('kasm51').setup({ patterns = { '*.a51', '*.asm' } })
--
-- Options: cmd (the server's command line, default { 'kasm51-lsp' }),
-- patterns (file names that are kasm51 sources), on_attach and handlers
-- (as vim.lsp takes them).
local M = {}

M.defaults = {
  cmd = { 'kasm51-lsp' },
  patterns = { '*.a51' },
  on_attach = nil,
  handlers = nil,
}

local options = vim.deepcopy(M.defaults)
local client_id = nil -- Neovim 0.7: one client serves every buffer

local function client_config(bufnr)
  local name = vim.api.nvim_buf_get_name(bufnr)
  return {
    name = 'kasm51',
    cmd = options.cmd,
    root_dir = vim.fn.fnamemodify(name ~= '' and name or '.', ':p:h'),
    on_attach = options.on_attach,
    handlers = options.handlers,
  }
end

-- Starts the server for a buffer, or attaches the running one.
function M.attach(bufnr)
  bufnr = bufnr or vim.api.nvim_get_current_buf()
  if vim.lsp.start then
    return vim.lsp.start(client_config(bufnr), { bufnr = bufnr })
  end
  if not client_id or not vim.lsp.get_client_by_id(client_id) then
    client_id = vim.lsp.start_client(client_config(bufnr))
  end
  if client_id then
    vim.lsp.buf_attach_client(bufnr, client_id)
  end
  return client_id
end

function M.setup(opts)
  options = vim.tbl_extend('force', vim.deepcopy(M.defaults), opts or {})
  local group = vim.api.nvim_create_augroup('kasm51', { clear = true })
  vim.api.nvim_create_autocmd({ 'BufRead', 'BufNewFile' }, {
    group = group,
    pattern = options.patterns,
    callback = function(args)
      vim.bo[args.buf].filetype = 'kasm51'
    end,
  })
  vim.api.nvim_create_autocmd('FileType', {
    group = group,
    pattern = 'kasm51',
    callback = function(args)
      vim.bo[args.buf].commentstring = '; %s'
      M.attach(args.buf)
    end,
  })
end

return M
